// Targets made from cached marker pictures, the rows they carry, and found and lost.
#include "catalogue/GetSpreadsheetData.h"
#include "catalogue/Metadata.h"
#include "support/FrameDriver.h"
#include "support/launch/LaunchScene.h"
#include "tracking/GenerateTrackers.h"
#include "tracking/FoundLostDispatch.h"
#include "tracking/WebImageTracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace qm::test {
namespace {

using ::testing::ElementsAre;

// Records what the content side is asked to do.
class RecordingDispatch : public Component, public FoundLostDispatch {
 public:
  // Found, lost and test calls share one list, so a test can check their order as well as their
  // number.
  std::vector<std::string> calls;
  void parseSpreadsheetMetadata(Metadata& m) override { calls.push_back("show " + m.ImageTargetURL); }
  void unloadAll() override { calls.push_back("unload"); }
  void Test() override { calls.push_back("test"); }
};

// Rows in the tests follow this order of six fields: "1,A,<url>,,,1" leaves ContentType and
// ImageURL empty and sets Version to 1.
const std::string kHeader = "Number,ImageTargetName,ImageTargetURL,ContentType,ImageURL,Version\n";

// The scene holds references to platform and server, so it is declared after them and destroyed
// before them. The dispatch belongs to the scene's world and is valid only as long as that scene.
struct Trackers : ::testing::Test {
  TestPlatform platform;
  LoopbackServer server;
  std::unique_ptr<LaunchScene> scene;
  RecordingDispatch* dispatch = nullptr;

  std::string url(const std::string& p) { return server.url(p); }
  const LogCapture& log() const { return platform.capture; }

  // Builds a scene for these rows and runs its first pass to the end. The recording dispatch is
  // connected before the frames run, and a few more frames follow the pass so that work left over
  // from it can finish.
  LaunchScene& launch(const std::string& rows) {
    scene = std::make_unique<LaunchScene>(platform, server);
    dispatch = &scene->world.createObject("dispatch").addComponent<RecordingDispatch>();
    scene->generator->parseData = dispatch;
    scene->serveSheet(kHeader + rows);
    // An EXPECT, because googletest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(scene->runUntilPassEnds());
    scene->driver.runFrames(5);
    return *scene;
  }
  std::vector<std::string> targetNames() const {
    std::vector<std::string> names;
    for (SceneObject* t : scene->tracking.targets) names.push_back(t->getComponent<ImageTarget>()->TargetName);
    return names;
  }
};

// A distinct value in every field of the second row, so a field copied into its
// neighbour, or a field of the wrong row, shows.
TEST(AssignMetadata, copiesEveryFieldOfItsRowAndLeavesTheTargetsOwnTextsAsTheyWere) {
  FrameDriver driver;
  SceneObject& holder = driver.world().createObject("AR");
  GetSpreadsheetData& sheet = holder.addComponent<GetSpreadsheetData>();
  GenerateTrackers& generator = holder.addComponent<GenerateTrackers>();
  // Two rows, of which only the second is filled; copying row 0 by mistake would bring default
  // values and fail.
  sheet.markers.resize(2);
  int n = 0;
  for (const auto& f : MarkerFields::fields()) {
    // Counting starts at 1, so no number equals a zero default. The third field, for instance,
    // gets "value 3" if it is a string and 3 if it is a number; a bool can only be set to true.
    ++n;
    f.visit(sheet.markers[1], [&](auto& v) {
      using T = std::decay_t<decltype(v)>;
      if constexpr (std::is_same_v<T, std::string>)
        v = "value " + std::to_string(n);
      else if constexpr (std::is_same_v<T, bool>)
        v = true;
      else
        v = static_cast<T>(n);
    });
  }
  Metadata& copy = driver.world().createObject("ImageTarget").addComponent<Metadata>();
  // These two are not fields of the row, so the copy must leave them alone. VideoType is left
  // unset to show that it stays empty.
  copy.json = "kept";
  copy.ImageType = "image/png";
  generator.Metadata = &copy;
  generator.AssignMetadata(1);

  for (const auto& f : MarkerFields::fields())
    f.visit(sheet.markers[1], [&](const auto& expected) {
      using T = std::decay_t<decltype(expected)>;
      // T without const and reference selects the pointer to member of the field's own type. It
      // can be applied to the copy because Metadata derives from MarkerFields.
      EXPECT_EQ(copy.*std::get<T MarkerFields::*>(f.member), expected) << f.name;
    });
  EXPECT_EQ(copy.json, "kept");
  EXPECT_EQ(copy.ImageType, "image/png");
  EXPECT_EQ(copy.VideoType, "");
}

// The middle row has an empty marker URL, so the second target belongs to the third row. Were
// content matched by target position, that target would show row 2's number and picture.
TEST_F(Trackers, aRowWithoutAMarkerPictureLeavesLaterRowsTheirOwnTargetAndContent) {
  server.setFile("/m/a.png", samplePng(1), "image/png");
  server.setFile("/m/c.png", samplePng(3), "image/png");
  LaunchScene& s = launch("1,A," + url("/m/a.png") + ",image,https://h/a-content.png,1\n" +
                          "2,B,,image,https://h/b-content.png,1\n" +
                          "3,C," + url("/m/c.png") + ",image,https://h/c-content.png,1\n");
  // A target is named after the last part of its marker URL.
  EXPECT_THAT(targetNames(), ElementsAre("a.png", "c.png"));
  Metadata* third = s.tracking.targets[1]->getComponent<Metadata>();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->Number, 3);
  EXPECT_EQ(third->ImageURL, "https://h/c-content.png");
  EXPECT_TRUE(third->ImageType.empty());
  EXPECT_TRUE(third->VideoType.empty());
  EXPECT_TRUE(third->json.empty());
  EXPECT_THAT(s.generator->GeneratedTargetList, ElementsAre("a.png", "c.png"));
  EXPECT_EQ(s.tracking.printedWidths[0], 1.0f);
  EXPECT_TRUE(s.tracking.targets[0]->getComponent<HideTargetPicture>());
  // Targets made row by row count only full tracking as found; those made all at once have the
  // wider filter, as the next test checks.
  EXPECT_EQ(s.tracking.targets[0]->getComponent<FoundLostHandler>()->statusFilter, StatusFilter::Tracked);
  EXPECT_TRUE(log().contains("Target created and activeImageTarget-a.png"));
  EXPECT_TRUE(log().contains("CreateImageTargetFromPathToTexture - " + platform.dataFolder + "/c.png c.png 2"));
}

// Both URLs end in m.png, so the two rows share one cache name though their pictures differ. The
// row-by-row way makes a target for each row; the all-at-once way goes by name and makes one.
TEST_F(Trackers, rowsSharingACacheFileMakeTwoTargetsPerRowButOneAllAtOnce) {
  server.setFile("/one/m.png", samplePng(1), "image/png");
  server.setFile("/two/m.png", samplePng(2), "image/png");
  LaunchScene& s = launch("1,A," + url("/one/m.png") + ",,,1\n2,B," + url("/two/m.png") + ",,,1\n");
  ASSERT_THAT(targetNames(), ElementsAre("m.png", "m.png"));
  EXPECT_EQ(s.tracking.targets[0]->getComponent<Metadata>()->Number, 1);
  EXPECT_EQ(s.tracking.targets[1]->getComponent<Metadata>()->Number, 2);

  // Everything made already: the all-at-once way adds nothing.
  s.generator->LoadTrackers();
  // Time for a wrongly added target to appear before the count is checked.
  s.driver.runFrames(10);
  EXPECT_EQ(s.tracking.targets.size(), 2u);

  // With a fresh list it makes the shared name once, from the cached picture.
  s.generator->GeneratedTargetList.clear();
  s.generator->LoadTrackers();
  s.runUntil([&] { return s.tracking.targets.size() > 2; }, 200);
  // The wait ends at the third target; these frames would let a fourth show itself.
  s.driver.runFrames(10);
  ASSERT_EQ(s.tracking.targets.size(), 3u);
  EXPECT_EQ(s.tracking.targets[2]->getComponent<FoundLostHandler>()->statusFilter,
            StatusFilter::TrackedExtendedLimited);
  EXPECT_FALSE(s.tracking.targets[2]->getComponent<HideTargetPicture>());
  // The logged number counts the two rows, not the one target made from them.
  EXPECT_TRUE(log().contains("Load Trackers: 2"));
}

TEST_F(Trackers, theAllAtOnceWayReadsCachedNamesThatHoldAQueryOrAnEscape) {
  server.setFile("/m/a b.png", samplePng(1), "image/png");  // asked for as a%20b.png
  server.setFile("/m/c.png", samplePng(2), "image/png");
  // The names keep the URL's last part as written: "%20" is not decoded and "?v=2" is not cut off.
  // Both must still lead to the cached files.
  LaunchScene& s = launch("1,A," + url("/m/a%20b.png") + ",,,1\n2,C," + url("/m/c.png") + "?v=2,,,1\n");
  ASSERT_THAT(targetNames(), ElementsAre("a%20b.png", "c.png?v=2"));
  s.generator->GeneratedTargetList.clear();
  s.generator->LoadTrackers();
  // Two targets from the first pass and two from LoadTrackers make four.
  s.runUntil([&] { return s.tracking.targets.size() >= 4; }, 200);
  s.driver.runFrames(5);
  EXPECT_THAT(targetNames(), ElementsAre("a%20b.png", "c.png?v=2", "a%20b.png", "c.png?v=2"));
}

// The sheet has its header alone, so there is no row to make a target of.
TEST_F(Trackers, withNoEntriesTheAllAtOnceWayLogsZeroAndEnds) {
  LaunchScene& s = launch("");
  s.generator->LoadTrackers();
  s.driver.runFrames(2);
  EXPECT_TRUE(log().contains("Load Trackers: 0"));
  EXPECT_TRUE(s.tracking.targets.empty());
}

TEST_F(Trackers, aMissingCachedPictureMakesNoTargetAndThePassGoesOn) {
  server.setFile("/m/pic.jpeg", samplePng(1), "image/png");  // never stored: no file to read
  server.setFile("/m/b.png", samplePng(2), "image/png");
  LaunchScene& s = launch("1,A," + url("/m/pic.jpeg") + ",,,1\n2,B," + url("/m/b.png") + ",,,1\n");
  EXPECT_THAT(targetNames(), ElementsAre("b.png"));
  EXPECT_TRUE(log().mentions("Cannot make an image target of " + platform.dataFolder + "/pic.jpeg"));
  // The failed picture's name is not entered in the list; the one name there is b.png.
  EXPECT_EQ(s.generator->GeneratedTargetList.size(), 1u);
}

// Both targets are in view when the first is lost. The content is unloaded all the same, although
// b.png is still tracked, and b.png's row is not shown again.
TEST_F(Trackers, foundShowsTheTargetsRowAndLosingAnyTargetUnloads) {
  server.setFile("/m/a.png", samplePng(1), "image/png");
  server.setFile("/m/b.png", samplePng(2), "image/png");
  LaunchScene& s = launch("1,A," + url("/m/a.png") + ",,,1\n2,B," + url("/m/b.png") + ",,,1\n");
  s.tracking.setStatus("a.png", TrackingStatus::Tracked);
  s.tracking.setStatus("b.png", TrackingStatus::Tracked);
  s.tracking.setStatus("a.png", TrackingStatus::NoPose);
  EXPECT_THAT(dispatch->calls, ElementsAre("show " + url("/m/a.png"), "show " + url("/m/b.png"), "unload"));
  EXPECT_TRUE(log().contains("********OnFound targtet name: ImageTarget-a.png"));
  EXPECT_TRUE(log().contains("*****OnLost targtet name: ImageTarget-a.png"));
}

TEST_F(Trackers, trackedOnlyCountsExtendedAndLimitedAsLost) {
  server.setFile("/m/a.png", samplePng(1), "image/png");
  LaunchScene& s = launch("1,A," + url("/m/a.png") + ",,,1\n");
  // Limited does not pass the Tracked filter, so the target is not found yet and nothing is
  // called.
  s.tracking.setStatus("a.png", TrackingStatus::Limited);
  EXPECT_TRUE(dispatch->calls.empty());
  s.tracking.setStatus("a.png", TrackingStatus::Tracked);
  // Going from Tracked to Extended already counts as the loss and brings the one unload.
  s.tracking.setStatus("a.png", TrackingStatus::Extended);
  s.tracking.setStatus("a.png", TrackingStatus::NoPose);  // already lost: no second event
  EXPECT_THAT(dispatch->calls, ElementsAre("show " + url("/m/a.png"), "unload"));
}

TEST_F(Trackers, aTargetKeepsTheRowItWasMadeWithAfterTheTableIsReadAgain) {
  server.setFile("/m/a.png", samplePng(1), "image/png");
  LaunchScene& s = launch("1,A," + url("/m/a.png") + ",,https://h/old.png,1\n");
  // The table is replaced directly, with no new pass over the rows. The target still has the old
  // URL because its Metadata is a copy, not a view of the table.
  s.loader->LoadMarkersFromText(kHeader + "1,A," + url("/m/a.png") + ",,https://h/new.png,1\n");
  EXPECT_EQ(s.tracking.targets[0]->getComponent<Metadata>()->ImageURL, "https://h/old.png");
}

TEST_F(Trackers, targetsMadeAllAtOnceOnlyLogTestWhenFoundOrLost) {
  server.setFile("/m/a.png", samplePng(1), "image/png");
  LaunchScene& s = launch("1,A," + url("/m/a.png") + ",,,1\n");
  s.generator->GeneratedTargetList.clear();
  s.generator->LoadTrackers();
  s.runUntil([&] { return s.tracking.targets.size() == 2; }, 200);
  ASSERT_EQ(s.tracking.targets.size(), 2u);
  // Both targets are named a.png, so setStatus would change the first one too; the second is
  // addressed through its component. Limited is enough to be found under the wider filter.
  s.tracking.targets[1]->getComponent<ImageTarget>()->reportStatus(TrackingStatus::Limited);
  s.tracking.targets[1]->getComponent<ImageTarget>()->reportStatus(TrackingStatus::NoPose);
  // One call for the find and one for the loss, with no row shown and nothing unloaded.
  EXPECT_THAT(dispatch->calls, ElementsAre("test", "test"));
}

// --- start-up and the camera permission

struct Permissions : Trackers {
  // Sets the permission before the scene is built and runs no frames, so that each test can time
  // the start-up itself. The sheet has no rows and no dispatch is connected.
  LaunchScene& start(bool granted) {
    platform.device->cameraGranted = granted;
    scene = std::make_unique<LaunchScene>(platform, server);
    scene->serveSheet(kHeader);
    return *scene;
  }
};

TEST_F(Permissions, grantedBeforeLaunchStartsTrackingAfterAFifthOfASecondAndAgainAfterTheCheck) {
  LaunchScene& s = start(true);
  // The counts are taken at 0.18 s and at 0.24 s, on either side of the 0.2 s delay, so the
  // rounding to whole frames does not decide the result.
  s.driver.runFor(0.18);
  EXPECT_EQ(s.tracking.startRequests, 0);
  s.driver.runFor(0.06);
  EXPECT_EQ(s.tracking.startRequests, 1);
  EXPECT_TRUE(s.mainPanel->activeSelf());
  EXPECT_TRUE(log().contains("__Camera Permission ALLOWED (ANDROID)"));

  s.permissions->CheckPermissions();
  EXPECT_FALSE(s.mainPanel->activeSelf());
  s.driver.runFor(0.18);
  // The request counter is what shows the second start: the test engine counts each call, though
  // it reports being started only once.
  EXPECT_EQ(s.tracking.startRequests, 1);
  s.driver.runFor(0.06);
  EXPECT_EQ(s.tracking.startRequests, 2);
  // Two more seconds show that the start does not repeat by itself.
  s.driver.runFor(2);
  EXPECT_EQ(s.tracking.startRequests, 2);
}

TEST_F(Permissions, withoutThePermissionTheAskPanelLeadsToAStartOnlyOnceItIsGranted) {
  LaunchScene& s = start(false);
  // The grant takes effect inside the request, so the permission is there as soon as
  // AllowCameraPermissions returns.
  platform.device->grantOnRequest = true;
  s.driver.runFor(1);
  EXPECT_EQ(s.tracking.startRequests, 0);
  EXPECT_TRUE(log().contains("__Camera Permission NOT ALLOWED (ANDROID)"));

  // Without the permission the check opens the ask panel and leaves the main panel up; the main
  // panel closes only when a check leads to a start.
  s.permissions->CheckPermissions();
  EXPECT_TRUE(s.permissionsPanel->activeSelf());
  EXPECT_TRUE(s.mainPanel->activeSelf());
  s.permissions->AllowCameraPermissions();
  EXPECT_EQ(platform.device->cameraRequests, 1);
  EXPECT_FALSE(s.permissionsPanel->activeSelf());
  s.driver.runFor(1);
  EXPECT_EQ(s.tracking.startRequests, 0);  // asking does not start tracking

  // A second check is needed after the grant; this one finds the permission and starts tracking
  // after the delay.
  s.permissions->CheckPermissions();
  EXPECT_FALSE(s.mainPanel->activeSelf());
  s.driver.runFor(0.3);
  EXPECT_EQ(s.tracking.startRequests, 1);
}

// grantOnRequest stays false, so the refusal stands. One call of AllowCameraPermissions makes both
// requests, then hides the panel whatever the answer, and the next check shows it again.
TEST_F(Permissions, refusedForGoodTheAskPanelOnlyHidesAndComesBack) {
  LaunchScene& s = start(false);
  s.driver.runFrames(2);
  s.permissions->CheckPermissions();
  s.permissions->AllowCameraPermissions();
  EXPECT_EQ(platform.device->cameraRequests, 2);  // asked again when still refused
  EXPECT_FALSE(s.permissionsPanel->activeSelf());
  s.permissions->CheckPermissions();
  EXPECT_TRUE(s.permissionsPanel->activeSelf());
  s.driver.runFor(1);
  EXPECT_EQ(s.tracking.startRequests, 0);
}

TEST_F(Permissions, inTheDesktopEditorTheCheckStartsWithoutAskingForThePermission) {
  // Set before the scene is built, so start-up already sees the editor. The camera stays refused
  // throughout, yet the check goes straight to the start.
  platform.device->kind = PlatformKind::WindowsEditor;
  LaunchScene& s = start(false);
  s.driver.runFrames(2);
  s.permissions->CheckPermissions();
  EXPECT_FALSE(s.mainPanel->activeSelf());
  EXPECT_FALSE(s.permissionsPanel->activeSelf());
  s.driver.runFor(0.3);
  EXPECT_EQ(s.tracking.startRequests, 1);
}

// --- the sample web picture

TEST_F(Trackers, everyStartedReportMakesOneMoreSampleTargetThatOnlyLogsWhenFound) {
  server.setFile("/sample.jpg", samplePng(9), "image/png");
  LaunchScene& s = launch("");
  auto& web = s.world.createObject("web").addComponent<WebImageTracker>();
  web.SampleImageURL = url("/sample.jpg");
  // One frame between adding the component and the report, so that its start-up comes first.
  s.driver.runFrames(1);
  // This invokes the started event directly, without a call to start, so it can be sent as often
  // as the test needs.
  s.tracking.reportStarted();
  s.tracking.reportStarted(5);  // an error code changes nothing
  s.runUntil([&] { return s.tracking.targets.size() == 2; }, 300);
  ASSERT_EQ(s.tracking.targets.size(), 2u);
  // Each report downloads the picture anew; the second does not reuse the first one's bytes.
  EXPECT_EQ(server.requestCount("/sample.jpg"), 2);
  EXPECT_THAT(targetNames(), ElementsAre("Astronaut", "Astronaut"));
  EXPECT_FLOAT_EQ(s.tracking.printedWidths[0], 0.1f);
  // Both targets bear the same name, so this finds the two of them and the next line loses them.
  s.tracking.setStatus("Astronaut", TrackingStatus::Tracked);
  s.tracking.setStatus("Astronaut", TrackingStatus::NoPose);
  EXPECT_EQ(std::count(log().lines().begin(), log().lines().end(), "AddListener"), 2);
  // The recording dispatch is connected to the generator, and sample targets do not reach it.
  EXPECT_TRUE(dispatch->calls.empty());
}

TEST_F(Trackers, aFailedSampleDownloadLogsTheErrorAndMakesNoTarget) {
  server.answerStatus("/sample.jpg", 404);
  LaunchScene& s = launch("");
  auto& web = s.world.createObject("web").addComponent<WebImageTracker>();
  web.SampleImageURL = url("/sample.jpg");
  s.driver.runFrames(1);
  s.tracking.reportStarted();
  // The wait ends at the first mention of the status or after 300 frames; the check that follows
  // tells the two apart.
  s.runUntil([&] { return log().mentions("404"); }, 300);
  EXPECT_TRUE(log().mentions("404"));
  EXPECT_TRUE(s.tracking.targets.empty());
}

}  // namespace
}  // namespace qm::test
