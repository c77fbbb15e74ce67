// The dispatcher in a whole launch: targets made from the sheet's marker pictures, found and
// lost on cue, the content placed on the found marker, and the retry control's repeat.
#include "RecordingContent.h"
#include "catalogue/Metadata.h"
#include "content/manageWebsite.h"
#include "content/parseData.h"
#include "support/launch/LaunchScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qm::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Runs a launch in which a loopback server hands out two marker pictures and a sheet, then changes
// the tracking status of the resulting targets and checks what the dispatcher asks of recording
// components. Each test calls launch() first, since the scene and the pointers into it are null
// until then. A marker becoming tracked leads to its row being handled, and one losing its pose
// leads to an unload. Rows must keep these nine columns, with empty cells written out.
const std::string kHeader = "Number,ImageTargetName,ImageTargetURL,ContentType,ImageURL,AudioURL,VideoURL1,Link1,Version\n";

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A quaternion and its negative describe the same rotation, hence the absolute value. The dot
// product is the cosine of half the angle between the two, so a tolerance of 1e-4 lets turns up to
// about 1.6 degrees apart pass.
void expectSameTurn(Quat a, Quat b) { EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-4f); }

struct Markers : ::testing::Test {
  // Platform and server come before the scene that uses them, since members are destroyed in
  // reverse order.
  TestPlatform platform;
  LoopbackServer server;
  Calls calls;  // outlives the components that record into it
  std::unique_ptr<LaunchScene> scene;
  // This and the pointers below refer to objects the scene's world owns; they must not be deleted
  // here or used once the scene is gone.
  parseData* dispatch = nullptr;
  manageWebsite* website = nullptr;
  SceneObject* content = nullptr;
  SceneObject* scanFrame = nullptr;
  std::unique_ptr<RecordingComponents> parts;

  // Marker A shows an image; marker B a video with its audio and a link.
  LaunchScene& launch() {
    server.setFile("/m/a.png", samplePng(1), "image/png");
    server.setFile("/m/b.png", samplePng(2), "image/png");
    scene = std::make_unique<LaunchScene>(platform, server);
    World& w = scene->world;
    // This dispatcher and its recording content stand in for the scene's own.
    for (Component* c : w.findAll<parseData>(true)) w.destroy(*c);
    for (Component* c : w.findAll<ImageContent>(true)) w.destroy(*c);
    for (Component* c : w.findAll<VideoContent>(true)) w.destroy(*c);
    for (Component* c : w.findAll<MusicContent>(true)) w.destroy(*c);
    for (Component* c : w.findAll<ModelContent>(true)) w.destroy(*c);
    for (Component* c : w.findAll<MultipleImagesContent>(true)) w.destroy(*c);
    for (Component* c : w.findAll<manageWebsite>(true)) w.destroy(*c);
    scanFrame = &w.createObject("ARScanFrame");
    SceneObject& ar = w.createObject("Dispatcher");
    website = &ar.addComponent<manageWebsite>();
    // A fixed time of 10:05 and a fixed draw of 0 keep the results independent of when the test
    // runs.
    dispatch = &ar.addComponent<parseData>([] { return LocalTime{10, 5}; }, [](int) { return 0; });
    content = &w.createObject("ARContent");
    dispatch->ARContent = content;
    dispatch->ARScanFrame = scanFrame;
    // The recording parts are placed under the content root, so moving the root moves them too.
    parts = std::make_unique<RecordingComponents>(*content, calls);
    scene->serveSheet(kHeader + "1,A," + server.url("/m/a.png") + ",image,https://h/a.png,,,,1\n" + "2,B," +
                      server.url("/m/b.png") + ",video,,https://h/b.ogg,https://h/b.mp4,https://l/b,1\n");
    // Not an assertion that ends the test: those return without a value, which a function
    // returning a reference cannot do.
    EXPECT_TRUE(scene->runUntilPassEnds());
    scene->driver.runFrames(5);
    EXPECT_EQ(scene->tracking.targets.size(), 2u);
    return *scene;
  }
  // Index 0 is marker A and 1 is marker B, in sheet order. at() throws if the launch made fewer
  // targets.
  SceneObject& target(int i) { return *scene->tracking.targets.at(i); }
};

// Neither list includes the unload; afterUnload() adds it where one is expected.
const Calls kShowA = {"RecheckMultipleImageList [https://h/a.png]", "checkImage https://h/a.png"};
// B has no image, yet the gallery is still called, with an empty list. The sheet has no loop
// column, so looping is off.
const Calls kShowB = {"RecheckMultipleImageList []", "setLooping off", "getVideo https://h/b.mp4",
                      "getMusic https://h/b.ogg"};

// Joins the steps of a test that never clears `calls`, where each check covers the whole history
// so far.
Calls concat(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(Markers, findingBUnloadsAFirstAndLosingAUnloadsBWhileBIsStillInView) {
  LaunchScene& s = launch();
  EXPECT_THAT(calls, IsEmpty());
  s.tracking.setStatus("a.png", TrackingStatus::Tracked);
  EXPECT_THAT(calls, ElementsAreArray(afterUnload(kShowA)));
  EXPECT_FALSE(scanFrame->activeSelf());
  // Switched on by hand so that the unload that opens B's event has something to hide.
  s.linkButton->setActive(true);

  s.tracking.setStatus("b.png", TrackingStatus::Tracked);
  EXPECT_THAT(calls, ElementsAreArray(concat({afterUnload(kShowA), afterUnload(kShowB)})));
  EXPECT_FALSE(s.linkButton->activeSelf());
  EXPECT_EQ(website->URL, "https://l/b");

  s.tracking.setStatus("a.png", TrackingStatus::NoPose);
  // Losing A unloads whatever is shown, without asking which marker it came from. That is B's
  // content here, and B is not handled again although it is still tracked.
  EXPECT_THAT(calls, ElementsAreArray(concat({afterUnload(kShowA), afterUnload(kShowB), kUnloadCalls})));
  EXPECT_TRUE(scanFrame->activeSelf());
  EXPECT_EQ(content->parent(), &target(1));  // the root stays under the last found target
  EXPECT_EQ(website->URL, "https://l/b");
  EXPECT_TRUE(platform.capture.contains("STARTED parseSpreadsheetMetadata: ImageTarget-b.png"));
}

TEST_F(Markers, theContentOfEveryFoundMarkerSitsOnThatMarker) {
  LaunchScene& s = launch();
  // Where the tracking engine has put the two targets in camera space.
  target(0).transform().setLocalPosition({0.3f, -0.2f, 4});
  target(0).transform().setLocalEulerAngles({-80, 10, 0});
  target(1).transform().setLocalPosition({-1, 0.5f, 6});
  target(1).transform().setLocalEulerAngles({-90, 0, 20});
  // The content root left somewhere else, as a scene may hold it before any marker.
  content->transform().setLocalPosition({5, 5, 5});
  content->transform().setLocalEulerAngles({0, 45, 0});
  content->transform().setLocalScale({2, 2, 2});
  SceneObject& model = parts->model->object();
  // An offset inside the root. It makes a leftover root scale visible: at scale 2 the model would
  // sit 0.5 from the marker instead of 0.25.
  model.transform().setLocalPosition({0, 0.25f, 0});

  s.tracking.setStatus("a.png", TrackingStatus::Tracked);
  ASSERT_EQ(content->parent(), &target(0));
  // Moving the root under the target must also reset its local position, turn and scale; otherwise
  // the 5, 45 degrees and 2 set above would carry over and displace the content.
  expectNear(content->transform().localPosition(), {0, 0, 0});
  expectSameTurn(content->transform().localRotation(), kIdentityRotation);
  expectNear(content->transform().localScale(), {1, 1, 1});
  expectNear(model.transform().position(), target(0).transform().transformPoint({0, 0.25f, 0}));
  expectSameTurn(model.transform().rotation(), target(0).transform().rotation());

  // The marker moves in the camera: its content moves with it.
  target(0).transform().setLocalPosition({0, 0, 3});
  // The expected point is worked out again from the moved target. No status change comes in
  // between, so the parent link alone carries the model along.
  expectNear(model.transform().position(), target(0).transform().transformPoint({0, 0.25f, 0}));

  s.tracking.setStatus("b.png", TrackingStatus::Tracked);
  ASSERT_EQ(content->parent(), &target(1));
  // The same root moves on from A to B, so the model's place follows B's pose with nothing left
  // over from A's.
  expectNear(model.transform().position(), target(1).transform().transformPoint({0, 0.25f, 0}));
  expectSameTurn(model.transform().rotation(), target(1).transform().rotation());
}

TEST_F(Markers, theRetryControlOnlineShowsTheLastMarkerAgain) {
  LaunchScene& s = launch();
  s.tracking.setStatus("b.png", TrackingStatus::Tracked);
  calls.clear();

  s.repeatDownload->setActive(true);  // a content download failed
  platform.device->online = false;
  s.connection->CheckInternetForRepeatButton();
  // Offline, the check must not start a repeat, as its unload would clear the content, and the
  // control stays visible for another try.
  EXPECT_THAT(calls, IsEmpty());
  EXPECT_TRUE(s.repeatDownload->activeSelf());

  platform.device->online = true;
  s.connection->CheckInternetForRepeatButton();
  EXPECT_THAT(calls, ElementsAreArray(afterUnload(kShowB)));
  // The control is put away once the repeat has been started.
  EXPECT_FALSE(s.repeatDownload->activeSelf());
  EXPECT_EQ(content->parent(), &target(1));
}

TEST_F(Markers, targetsMadeAllAtOnceReachOnlyTheTestListener) {
  LaunchScene& s = launch();
  // Emptying the list lets LoadTrackers() make both targets a second time. The first two stay in
  // the scene, which gives the four waited for below.
  s.generator->GeneratedTargetList.clear();
  s.generator->LoadTrackers();
  ASSERT_TRUE(s.runUntil([&] { return s.tracking.targets.size() == 4; }, 300));
  // Index 2 is the first of the new targets, addressed by position; the assertion above guarantees
  // that it exists.
  s.tracking.targets[2]->getComponent<ImageTarget>()->reportStatus(TrackingStatus::Tracked);
  s.tracking.targets[2]->getComponent<ImageTarget>()->reportStatus(TrackingStatus::NoPose);
  EXPECT_THAT(calls, IsEmpty());
  // One line for the found status and one for the lost one. With `calls` empty, this shows that
  // the new targets reach Test() and neither the row handling nor the unload.
  EXPECT_EQ(std::count(platform.capture.lines().begin(), platform.capture.lines().end(), "TEST"), 2);
}

}  // namespace
}  // namespace qm::test
