#pragma once
// What every implementation of TrackingEngine must do, as one suite: a test file includes
// this header once and defines trackingEngineStage() to give the engine it tests, on a
// camera that shows the suite's marker picture when told to. The real engine runs on the
// synthetic camera; the test engine reports what its camera "shows" on cue.

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/TrackingEngine.h"
#include "desktop/media/OpenCvPictures.h"
#include "support/FrameDriver.h"
#include "support/TempFolder.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// An engine under test, its world and its camera.
class TrackingEngineStage {
 public:
  virtual ~TrackingEngineStage() = default;
  virtual TrackingEngine& engine() = 0;
  virtual World& world() = 0;
  // Whether the camera shows the marker, from the next frame on.
  virtual void show(bool shown) = 0;
  // Runs n frames of 1/30 s.
  virtual void runFrames(int n) = 0;
};

// The including file's engine, on a camera that can show marker (and shows nothing else).
std::unique_ptr<TrackingEngineStage> trackingEngineStage(const Picture& marker);

namespace {

class TrackingEngineContract : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = trackingEngineStage(marker);
    ASSERT_NE(stage, nullptr);
  }
  void TearDown() override { stage.reset(); }

  TrackingEngine& engine() { return stage->engine(); }

  std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string markerFile() { return writeFile("marker.png", *OpenCvPictures().encodePng(marker)); }

  // A target of the marker's file with a handler that writes "found" and "lost" to events.
  SceneObject& watchedTarget(const std::string& name) {
    auto made = engine().createImageTargetFromFile(markerFile(), 1.0f, name);
    EXPECT_TRUE(made) << made.error();
    SceneObject& target = **made;
    FoundLostHandler& handler = engine().attachHandler(target);
    handler.onTargetFound.addListener([this, name] { events.push_back("found " + name); });
    handler.onTargetLost.addListener([this, name] { events.push_back("lost " + name); });
    return target;
  }
  int targetsInWorld() { return static_cast<int>(stage->world().findAll<ImageTarget>(true).size()); }
  TrackingStatus statusOf(SceneObject& target) { return target.getComponent<ImageTarget>()->status(); }

  Picture marker = makeMarkerPicture(11, 400, 300);
  TempFolder folder;
  std::unique_ptr<TrackingEngineStage> stage;
  std::vector<std::string> events;
};

TEST_F(TrackingEngineContract, aReadablePictureFileBecomesATargetObjectWithItsNameAndWidth) {
  auto made = engine().createImageTargetFromFile(markerFile(), 0.5f, "poster");
  ASSERT_TRUE(made) << made.error();
  SceneObject& object = **made;
  EXPECT_TRUE(object.activeSelf());
  const ImageTarget* target = object.getComponent<ImageTarget>();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->TargetName, "poster");
  EXPECT_FLOAT_EQ(target->printedWidth, 0.5f);
  EXPECT_EQ(target->status(), TrackingStatus::NoPose);
}

TEST_F(TrackingEngineContract, aFileThatIsNoPictureMakesNoTargetAndSaysWhy) {
  Picture flat;  // one grey, nothing to find again
  flat.width = 200, flat.height = 150, flat.channels = 3;
  flat.pixels.assign(200 * 150 * 3, 128);
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", (folder / "no-such.png").string()},
      {"empty", writeFile("empty.png", "")},
      {"not a picture", writeFile("text.png", "this is no picture at all")},
      {"cut short", writeFile("short.png", OpenCvPictures().encodePng(marker)->substr(0, 60))},
      {"without texture", writeFile("flat.png", *OpenCvPictures().encodePng(flat))},
  };
  for (const auto& c : cases) {
    auto made = engine().createImageTargetFromFile(c.path, 1.0f, c.what);
    EXPECT_FALSE(made) << c.what;
    if (!made) {
      EXPECT_FALSE(made.error().empty()) << c.what;
    }
  }
  EXPECT_EQ(targetsInWorld(), 0);
}

TEST_F(TrackingEngineContract, startsOnceAndReportsItOnce) {
  std::vector<int> reports;
  engine().onInitialized.addListener([&reports](int error) { reports.push_back(error); });
  EXPECT_FALSE(engine().isStarted());
  engine().start();
  EXPECT_TRUE(engine().isStarted());
  engine().start();  // again while started: no harm, no second report
  EXPECT_TRUE(engine().isStarted());
  EXPECT_EQ(reports, std::vector<int>{0});
}

TEST_F(TrackingEngineContract, aTargetInViewIsFoundAndLostWhenTheCameraNoLongerShowsIt) {
  SceneObject& target = watchedTarget("poster");
  engine().start();
  stage->runFrames(10);
  EXPECT_TRUE(events.empty()) << "found before the camera showed it";

  stage->show(true);
  stage->runFrames(30);
  EXPECT_EQ(events, std::vector<std::string>{"found poster"});
  EXPECT_NE(statusOf(target), TrackingStatus::NoPose);
  EXPECT_TRUE(target.getComponent<FoundLostHandler>()->isFound());

  stage->show(false);
  stage->runFrames(30);  // a second: longer than any hold on a predicted pose
  EXPECT_EQ(events, (std::vector<std::string>{"found poster", "lost poster"}));
  EXPECT_EQ(statusOf(target), TrackingStatus::NoPose);
  EXPECT_FALSE(target.getComponent<FoundLostHandler>()->isFound());
}

TEST_F(TrackingEngineContract, nothingIsFoundBeforeTheEngineStarts) {
  SceneObject& target = watchedTarget("poster");
  stage->show(true);
  stage->runFrames(30);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(statusOf(target), TrackingStatus::NoPose);
  engine().start();
  stage->runFrames(30);
  EXPECT_EQ(events, std::vector<std::string>{"found poster"});
}

TEST_F(TrackingEngineContract, targetsOfOnePictureEachHearEveryChangeInTheOrderTheyWereMade) {
  watchedTarget("first");
  watchedTarget("second");
  engine().start();
  stage->show(true);
  stage->runFrames(30);
  stage->show(false);
  stage->runFrames(30);
  EXPECT_EQ(events, (std::vector<std::string>{"found first", "found second", "lost first", "lost second"}));
}

TEST_F(TrackingEngineContract, theAttachedHandlerSitsOnTheTargetAndCountsAnyPoseAsFound) {
  SceneObject& target = watchedTarget("poster");
  FoundLostHandler* handler = target.getComponent<FoundLostHandler>();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->statusFilter, StatusFilter::TrackedExtendedLimited);
  EXPECT_FALSE(handler->isFound());
  engine().attachPictureHider(target);
  EXPECT_NE(target.getComponent<HideTargetPicture>(), nullptr);
}

TEST_F(TrackingEngineContract, aRemovedTargetIsLostAndForgottenAndItsObjectStays) {
  SceneObject& target = watchedTarget("poster");
  engine().start();
  stage->show(true);
  stage->runFrames(30);
  ASSERT_EQ(events, std::vector<std::string>{"found poster"});

  EXPECT_TRUE(engine().removeImageTarget(target));
  EXPECT_EQ(events, (std::vector<std::string>{"found poster", "lost poster"}));
  EXPECT_EQ(statusOf(target), TrackingStatus::NoPose);
  stage->runFrames(10);  // still in view, but no longer tracked
  EXPECT_EQ(statusOf(target), TrackingStatus::NoPose);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_FALSE(engine().removeImageTarget(target)) << "removed twice";

  SceneObject& stranger = stage->world().createObject("Stranger");
  EXPECT_FALSE(engine().removeImageTarget(stranger));
}

TEST_F(TrackingEngineContract, aDestroyedTargetIsForgottenAndTheOthersGoOn) {
  SceneObject& gone = watchedTarget("gone");
  SceneObject& kept = watchedTarget("kept");
  engine().start();
  stage->show(true);
  stage->runFrames(30);
  ASSERT_EQ(events, (std::vector<std::string>{"found gone", "found kept"}));
  stage->world().destroy(gone);
  stage->runFrames(2);
  stage->show(false);
  stage->runFrames(30);
  EXPECT_EQ(events, (std::vector<std::string>{"found gone", "found kept", "lost kept"}));
  EXPECT_EQ(statusOf(kept), TrackingStatus::NoPose);
}

}  // namespace
}  // namespace qm::test
