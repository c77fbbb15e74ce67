// The launch road end to end: the whole viewer, headless, over a fresh data folder, on the
// synthetic camera, with the sample site served from the loopback server. A user taps
// through the tutorial and the start button; the camera then shows the picture marker.
#include "ViewerRun.h"
#include "app/demo/DemoContent.h"
#include "app/demo/DemoScript.h"
#include "app/demo/DemoServer.h"
#include "app/scenes/SceneQueries.h"
#include "app/cli/Viewer.h"
#include "cache/DownloadContent.h"
#include "capture/RecordButtonCustomized.h"
#include "catalogue/GetSpreadsheetData.h"
#include "content/manageImage.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "platform/TrackingEngine.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "tracking/GenerateTrackers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class LaunchRoad : public WithSite<> {
 protected:
  void TearDown() override {
    if (!hasSite()) return;
    site().server.heal(kContentPath);
    const std::string sheetPath = site().site.sheetPath();
    const DemoFile& sheet = site().site.files.at(sheetPath);
    site().server.heal(sheetPath);
    site().server.setFile(sheetPath, sheet.body, sheet.contentType);
  }

  std::string cached(const std::string& name) const { return (folder / "data" / name).string(); }
  std::size_t rows() const { return site().site.markers.size(); }

  // A first launch online that reaches the picture marker's content, so that it is cached.
  void firstLaunchWithContent() {
    // The run is local, so this launch has ended before the caller starts its own over the same
    // folder. A failed ASSERT leaves just this function, which is why callers check
    // HasFatalFailure afterwards.
    ViewerRun run(site(), folder, true);
    ASSERT_TRUE(run.tapThroughStart());
    ASSERT_TRUE(run.waitForTargets());
    ASSERT_TRUE(run.rollUntilContentShows());
  }

  TempFolder folder;
};

TEST_F(LaunchRoad, anOnlineFirstLaunchFetchesTheTableMakesEveryTargetAndShowsTheContentOfTheFoundMarker) {
  // Baselines for the three kinds of request, taken before the viewer starts so that its own
  // requests show up as the difference.
  const int sheetBefore = site().server.requestCount(site().site.sheetPath());
  const int picturesBefore = site().markerPictureRequests();
  const int contentBefore = site().server.requestCount(kContentPath);
  ViewerRun run(site(), folder, true);
  ASSERT_TRUE(run.onShow("TutorialPanel"));
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());

  // Exactly one more request: the table is fetched once for the whole launch.
  EXPECT_EQ(site().server.requestCount(site().site.sheetPath()), sheetBefore + 1);
  EXPECT_EQ(run.loader().markers.size(), rows());
  EXPECT_EQ(site().markerPictureRequests(), picturesBefore + static_cast<int>(rows()));
  EXPECT_TRUE(fs::exists(cached("markers.csv")));
  // Both lists are sorted because the order in which targets are made is not under test, just that
  // each poster file name has its target and no other is there.
  std::vector<std::string> targets = run.generator().GeneratedTargetList;
  std::sort(targets.begin(), targets.end());
  std::vector<std::string> posters;
  for (const DemoMarker& m : site().site.markers) posters.push_back(fs::path(m.posterPath).filename().string());
  std::sort(posters.begin(), posters.end());
  EXPECT_EQ(targets, posters);
  EXPECT_FALSE(run.onShow("NormalImagePlane"));  // nothing before the camera finds a marker

  ASSERT_TRUE(run.rollUntilContentShows());
  EXPECT_TRUE(run.log().mentions("OnFound"));
  // The content is asked for once, after the marker is found, and the retry panel stays hidden.
  EXPECT_EQ(site().server.requestCount(kContentPath), contentBefore + 1);
  EXPECT_TRUE(fs::exists(cached("hello.png")));
  EXPECT_FALSE(run.onShow("ARScanFrame"));
  EXPECT_FALSE(run.onShow("RepeatDownload"));
  // The content hangs under the found target.
  SceneObject* content = run.object("ARContent");
  ASSERT_NE(content, nullptr);
  // A content root at the top of the scene has no parent; that gives null here and fails the next
  // assertion instead of crashing.
  const ImageTarget* target = content->parent() ? content->parent()->getComponent<ImageTarget>() : nullptr;
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->TargetName, "poster-Picture.png");
}

TEST_F(LaunchRoad, aSecondLaunchOverTheSameDataFolderTakesTargetsAndContentFromTheCache) {
  firstLaunchWithContent();
  if (HasFatalFailure()) return;
  // Taken after the first launch, so the cached pictures and content must leave these two counts
  // unchanged while the sheet's rises by one.
  const int pictures = site().markerPictureRequests();
  const int content = site().server.requestCount(kContentPath);
  const int sheet = site().server.requestCount(site().site.sheetPath());

  ViewerRun run(site(), folder, true);
  EXPECT_FALSE(run.onShow("TutorialPanel"));  // skipped once, for good
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());
  EXPECT_EQ(site().server.requestCount(site().site.sheetPath()), sheet + 1);  // the table is always fetched online
  EXPECT_EQ(site().markerPictureRequests(), pictures);
  EXPECT_EQ(run.generator().GeneratedTargetList.size(), rows());

  ASSERT_TRUE(run.rollUntilContentShows());
  EXPECT_EQ(site().server.requestCount(kContentPath), content);
  EXPECT_TRUE(run.log().mentions("LOADED IMAGE FROM CACHE"));
}

TEST_F(LaunchRoad, anOfflineRelaunchAfterTheCategoriesWereGeneratedWorksFromTheCacheWithoutTheServer) {
  firstLaunchWithContent();  // its start button generated the categories
  if (HasFatalFailure()) return;
  // The total over the whole site: unlike the counts by path, it would catch a request of any sort
  // made while offline.
  const int requests = site().requests();

  // The last argument is the connection state; false starts the viewer offline.
  ViewerRun run(site(), folder, false);
  EXPECT_TRUE(run.onShow("WorkWithoutInternet"));
  EXPECT_TRUE(run.log().mentions("Sheet: markers  "));  // the stored marker file
  EXPECT_EQ(run.loader().markers.size(), rows());
  EXPECT_TRUE(run.generator().GeneratedTargetList.empty());  // no pass starts by itself offline
  ASSERT_TRUE(run.tapThroughStart());
  // The second argument names the panel to look in, needed because the retry panel has a control
  // called "Button" too. This tap starts the pass that makes the targets, of which there were none
  // until now.
  ASSERT_TRUE(run.tap("Button", "WorkWithoutInternet"));
  EXPECT_FALSE(run.onShow("WorkWithoutInternet"));
  EXPECT_TRUE(run.log().contains("1 - No Internet, but not the first app Launch"));
  ASSERT_TRUE(run.waitForTargets());
  EXPECT_FALSE(run.onShow("NoInternetConnection"));

  ASSERT_TRUE(run.rollUntilContentShows());
  // Targets, marker table and content all came from the data folder, so the server's total has not
  // moved.
  EXPECT_EQ(site().requests(), requests);
}

// The counterpart of the test above: the marker table is stored here too, but without the
// generated categories the viewer must not offer to work offline.
TEST_F(LaunchRoad, anOfflineRelaunchBeforeTheCategoriesWereGeneratedOffersNothing) {
  {
    // Online, but the start button is never pressed: the categories are not generated.
    ViewerRun first(site(), folder, true);
    // Waiting for the targets lets the first launch store its table; the closing brace then ends
    // that launch before the second begins.
    ASSERT_TRUE(first.waitForTargets());
  }
  // Checked first so that the empty marker list below cannot be put down to a table that was never
  // stored.
  ASSERT_TRUE(fs::exists(cached("markers.csv")));
  const int requests = site().requests();

  ViewerRun run(site(), folder, false);
  run.frames(10);
  EXPECT_FALSE(run.onShow("WorkWithoutInternet"));
  EXPECT_TRUE(run.onShow("NoInternetConnection"));
  EXPECT_TRUE(run.loader().markers.empty());
  EXPECT_FALSE(run.log().mentions("Sheet: markers"));
  ASSERT_TRUE(run.tapThroughStart());
  // Something that must not happen needs time in which it could; a pass started by the button
  // would have these frames to show itself.
  run.frames(30);
  EXPECT_TRUE(run.generator().GeneratedTargetList.empty());
  EXPECT_EQ(site().requests(), requests);
}

// The sheet service announces a length that ends inside a quoted cell of the third row,
// then sends the whole table: taken at its word, the answer is two rows and a half.
TEST_F(LaunchRoad, aSheetCutOnItsWayLeavesTheStoredTableInUseWithEveryTargetAndItsContent) {
  firstLaunchWithContent();
  if (HasFatalFailure()) return;
  const std::string sheetPath = site().site.sheetPath();
  const std::string& whole = site().site.files.at(sheetPath).body;
  ASSERT_EQ(fileText(cached("markers.csv")), whole);
  std::size_t rowThree = 0;
  for (int line = 0; line < 3; ++line) rowThree = whole.find('\n', rowThree) + 1;
  site().server.announceLength(sheetPath, rowThree + 6);  // inside its second cell

  ViewerRun run(site(), folder, true);
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());
  EXPECT_TRUE(run.log().mentions("Marker table fetch brought a cut table"));
  EXPECT_EQ(fileText(cached("markers.csv")), whole);
  EXPECT_EQ(run.loader().markers.size(), rows());
  EXPECT_EQ(run.generator().GeneratedTargetList.size(), rows());
  ASSERT_TRUE(run.rollUntilContentShows());
}

// A row put in at the top whose marker picture is gone from the server: it alone goes
// without a target, and the rest of the table works as before, at every launch.
TEST_F(LaunchRoad, aDeadMarkerLinkInTheFirstRowCostsOnlyThatRowAtEveryLaunch) {
  const std::string sheetPath = site().site.sheetPath();
  const DemoFile& sheet = site().site.files.at(sheetPath);
  const std::size_t afterHeader = sheet.body.find('\n') + 1;
  std::string dead = "\"99\",\"Dead\",\"" + site().baseUrl + "/markers/gone.png\"";
  for (int cell = 3; cell < 20; ++cell) dead += ",\"\"";
  dead += ",\"1\"\n";
  site().server.setFile(sheetPath, sheet.body.substr(0, afterHeader) + dead + sheet.body.substr(afterHeader),
                        sheet.contentType);

  for (int launchNumber = 1; launchNumber <= 2; ++launchNumber) {
    SCOPED_TRACE("launch " + std::to_string(launchNumber));
    ViewerRun run(site(), folder, true);
    ASSERT_TRUE(run.tapThroughStart());
    ASSERT_TRUE(run.runUntil([&] {
      return run.generator().GeneratedTargetList.size() >= rows() && !run.preloader().passRunning();
    }));
    EXPECT_EQ(run.loader().markers.size(), rows() + 1);
    EXPECT_EQ(run.generator().GeneratedTargetList.size(), rows());
    EXPECT_FALSE(run.log().mentions("No Internet Connection - While Image Targets were downloaded"));
    EXPECT_FALSE(run.onShow("NoInternetConnection"));
    ASSERT_TRUE(run.rollUntilContentShows());
  }
}

// One way for the content download to fail; breakIt sets the fault on the server before the viewer
// starts.
struct ContentFault {
  const char* name;
  std::function<void(LoopbackServer&)> breakIt;
};

// LaunchRoad is already a fixture, so the parameter comes in through the interface class; its
// TearDown also mends the server after each fault.
class FailedContentDownload : public LaunchRoad, public ::testing::WithParamInterface<ContentFault> {};

TEST_P(FailedContentDownload, showsTheRetryPanelWhoseControlShowsTheContentOnceTheServerIsMended) {
  GetParam().breakIt(site().server);
  ViewerRun run(site(), folder, true);
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());
  run.rollCamera();
  // The wait also ends when the marker leaves the view, so a panel that never comes fails at the
  // next assertion with that cause.
  ASSERT_TRUE(run.runUntil([&] { return run.onShow("RepeatDownload") || !run.stillInView(); }));
  ASSERT_TRUE(run.stillInView());
  EXPECT_TRUE(run.log().mentions("NO SUCH URL: " + site().baseUrl + kContentPath));
  // The stand-in picture shows where the content would be; nothing half-written is cached.
  run.frames(2);
  ASSERT_NE(run.shownPicture(), nullptr);
  EXPECT_EQ(run.shownPicture(), run.image().noImage.get());
  EXPECT_FALSE(fs::exists(cached("hello.png")));
  // Read after the failure, so the test does not depend on how many attempts the viewer made by
  // itself.
  const int attempts = site().server.requestCount(kContentPath);

  site().server.heal(kContentPath);
  ASSERT_TRUE(run.tap("Button", "RepeatDownload"));
  ASSERT_TRUE(run.runUntil([&] { return run.contentOnShow() || !run.stillInView(); }));
  EXPECT_TRUE(run.contentOnShow());
  EXPECT_FALSE(run.onShow("RepeatDownload"));
  // One tap on the retry control makes one request.
  EXPECT_EQ(site().server.requestCount(kContentPath), attempts + 1);
  EXPECT_TRUE(fs::exists(cached("hello.png")));
}

// The first fault is a complete answer with an error status; the second breaks the connection part
// way through the body, which is where a half-written cache file could come from.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailedContentDownload,
    ::testing::Values(ContentFault{"serverError", [](LoopbackServer& s) { s.answerStatus(kContentPath, 500); }},
                      ContentFault{"resetMidBody", [](LoopbackServer& s) { s.resetAfter(kContentPath, 200); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Offline, the retry control only reports the missing connection: the panel stays up and
// nothing is asked of the server until the device is back online.
TEST_F(LaunchRoad, theRetryControlOfflineKeepsTheRetryPanelAndAsksNothing) {
  // The launch is online, so the retry panel comes from the server's error and not from the
  // missing connection.
  site().server.answerStatus(kContentPath, 500);
  ViewerRun run(site(), folder, true);
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.waitForTargets());
  run.rollCamera();
  ASSERT_TRUE(run.runUntil([&] { return run.onShow("RepeatDownload") || !run.stillInView(); }));
  ASSERT_TRUE(run.stillInView());
  // Mended before going offline, so that the connection is the one thing left to hold the content
  // back.
  site().server.heal(kContentPath);
  const int attempts = site().server.requestCount(kContentPath);

  run.goOnline(false);
  // Cleared so that the message checked below must come from this tap.
  run.log().clear();
  ASSERT_TRUE(run.tap("Button", "RepeatDownload"));
  run.frames(5);
  EXPECT_TRUE(run.log().contains("Error. Check internet connection!"));
  EXPECT_TRUE(run.onShow("RepeatDownload"));
  EXPECT_EQ(site().server.requestCount(kContentPath), attempts);

  run.goOnline(true);
  ASSERT_TRUE(run.tap("Button", "RepeatDownload"));
  ASSERT_TRUE(run.runUntil([&] { return run.contentOnShow() || !run.stillInView(); }));
  EXPECT_TRUE(run.contentOnShow());
}

TEST_F(LaunchRoad, closingTheWindowWhileRecordingFinishesAndKeepsTheRecordingBeforeQuitting) {
  // SDL's dummy driver opens a window without a display. It must be set before openWindow, and
  // being declared before the run it also outlasts the viewer.
  ScopedEnv videoDriver{"SDL_VIDEODRIVER", "dummy"};
  ViewerRun run(site(), folder, true);
  ASSERT_TRUE(run.viewer().openWindow("Quillmark"));
  ASSERT_TRUE(run.tapThroughStart());
  ASSERT_TRUE(run.tap("RecordButton"));
  run.frames(20);
  // A quit event in SDL's queue is what closing the window produces; SDL_PushEvent returns 1 when
  // the event was queued, 0 when it was filtered out and a negative number on error.
  SDL_Event close{};
  close.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&close), 1) << SDL_GetError();
  // This single frame must take the event, finish the recording and ask to quit; no later frame is
  // run to complete the file.
  run.frame();
  EXPECT_TRUE(run.viewer().quitRequested());
  EXPECT_FALSE(run.world().find<RecordButtonCustomized>()->RecordingStatus);
  EXPECT_TRUE(run.log().mentions("Recorded "));
}

}  // namespace
}  // namespace qm::test
