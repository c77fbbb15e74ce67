// The tracking engine on our tracker, fed by the synthetic camera: targets become scene
// objects placed in camera space, and found and lost follow what the camera shows.
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "platform/Log.h"
#include "platform/desktop/DesktopTrackingEngine.h"
#include "platform/desktop/camera/SyntheticCamera.h"
#include "platform/desktop/camera/SyntheticPictures.h"
#include "support/ExpectNear.h"
#include "support/FrameDriver.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST(EnginePose, aMarkerFacingTheCameraUprightFacesItInTheEnginesFrame) {
  TargetPose pose;
  pose.rotation = {0, 0, 0};
  pose.translation = {0.1f, 0.2f, 2.0f};  // right of and below the view centre
  Vec3 position;
  Quat rotation;
  enginePoseOf(pose, position, rotation);
  expectNear(position, {0.1f, -0.2f, 2.0f}, 1e-5f);
  expectNear(rotation * Vec3(1, 0, 0), {1, 0, 0}, 1e-5f);   // the picture's right stays right
  expectNear(rotation * Vec3(0, 1, 0), {0, 0, -1}, 1e-5f);  // its face looks back at the camera
  expectNear(rotation * Vec3(0, 0, 1), {0, 1, 0}, 1e-5f);   // its top is up
}

TEST(EnginePose, aTurnAboutTheViewAxisKeepsItsSense) {
  // Rolled 90 degrees so that the picture's top points to the camera's right, as a person
  // sees it: in the tracker's frame (y down) the picture's x turns to +y.
  TargetPose pose;
  pose.rotation = {0, 0, glm::radians(90.0f)};
  pose.translation = {0, 0, 1};
  Vec3 position;
  Quat rotation;
  enginePoseOf(pose, position, rotation);
  expectNear(rotation * Vec3(1, 0, 0), {0, -1, 0}, 1e-5f);  // its right now points down
  expectNear(rotation * Vec3(0, 0, 1), {1, 0, 0}, 1e-5f);   // its top points right
}

struct Rig {
  DebugLog log;
  FrameDriver driver{1.0 / 30.0};
  SyntheticCamera* camera = nullptr;
  std::unique_ptr<DesktopTrackingEngine> engine;
  Picture marker = makeMarkerPicture(7, 400, 300);

  explicit Rig(int visibleFrames, int frames = 120) {
    SyntheticScript script;
    script.frameCount = frames;
    SyntheticMarker m;
    m.picture = marker;
    MarkerKeyframe shown;
    shown.frame = 0;
    shown.pose = placeMarker({0.25f, 0, 0, 0, {0.5f, 0.5f}}, CameraIntrinsics::fromFieldOfView(640, 480), 640, 480,
                             1.0f, 300.0f / 400.0f);
    MarkerKeyframe hidden = shown;
    hidden.frame = visibleFrames;
    hidden.visible = false;
    m.keyframes = {shown, hidden};
    script.markers.push_back(m);
    auto cam = std::make_unique<SyntheticCamera>(script);
    camera = cam.get();
    engine = std::make_unique<DesktopTrackingEngine>(driver.world(), log, std::move(cam));
  }
  ~Rig() {
    // Scene objects go before the engine that placed them.
    engine.reset();
  }
};

TEST(DesktopTrackingEngine, aShownMarkerIsFoundPlacedFacingTheCameraAndLostWhenItGoes) {
  Rig rig(45);
  auto made = rig.engine->CreateImageTargetFromPicture(rig.marker, 1.0f, "poster");
  ASSERT_TRUE(made) << made.error();
  SceneObject& target = **made;
  DefaultObserverEventHandler& handler = rig.engine->AttachHandler(target);
  handler.StatusFilter = StatusFilter::Tracked;
  int foundAt = -1, lostAt = -1;
  handler.OnTargetFound.addListener([&] { foundAt = static_cast<int>(rig.driver.world().time().frameCount); });
  handler.OnTargetLost.addListener([&] { lostAt = static_cast<int>(rig.driver.world().time().frameCount); });

  rig.driver.runFrames(5);  // not started: nothing is processed
  EXPECT_EQ(foundAt, -1);
  EXPECT_EQ(rig.engine->currentFrame(), nullptr);

  int reports = 0;
  rig.engine->OnInitialized.addListener([&](int error) {
    EXPECT_EQ(error, 0);
    ++reports;
  });
  rig.engine->Start();
  rig.engine->Start();  // again: no harm, no second report
  EXPECT_EQ(reports, 1);
  rig.driver.runFrames(30);
  ASSERT_GE(foundAt, 0) << "never found";
  EXPECT_LE(foundAt - 5, 5) << "found late";
  EXPECT_EQ(target.getComponent<ImageTarget>()->status(), TrackingStatus::Tracked);
  // A quarter of the frame, straight on, at the centre: in front of the camera and facing it.
  const Vec3 p = target.transform().position();
  EXPECT_GT(p.z, 0.5f);
  EXPECT_NEAR(p.x, 0.0f, 0.05f * p.z);
  EXPECT_NEAR(p.y, 0.0f, 0.05f * p.z);
  expectNear(target.transform().up(), {0, 0, -1}, 0.1f);

  rig.driver.runFrames(40);  // the marker left at the camera's frame 45
  EXPECT_GT(lostAt, foundAt);
  EXPECT_FALSE(handler.isFound());
}

TEST(DesktopTrackingEngine, withoutACameraTheStartReportsAnErrorAndNothingIsTracked) {
  DebugLog log;
  FrameDriver driver;
  DesktopTrackingEngine engine(driver.world(), log, nullptr);
  int error = 0;
  engine.OnInitialized.addListener([&](int e) { error = e; });
  engine.Start();
  EXPECT_NE(error, 0);
  EXPECT_FALSE(engine.IsStarted());
}

TEST(DesktopTrackingEngine, aPictureTooPlainToTrackMakesNoTarget) {
  Rig rig(10);
  Picture grey;
  grey.width = 200;
  grey.height = 200;
  grey.channels = 3;
  grey.pixels.assign(200 * 200 * 3, 128);
  auto made = rig.engine->CreateImageTargetFromPicture(grey, 1.0f, "blank");
  EXPECT_FALSE(made);
  EXPECT_EQ(rig.driver.world().activeScene().rootCount(), 0u);
  EXPECT_FALSE(rig.engine->CreateImageTargetFromFile("/nonexistent.png", 1.0f, "missing"));
}

}  // namespace
}  // namespace qm::test
