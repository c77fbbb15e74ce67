// The move, scale and rotate gestures, driven through the pointer as the window drives it,
// seen through a camera that looks straight down at the marker's plane.
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Pointer.h"
#include "engine/SceneObject.h"
#include "engine/TouchGestures.h"
#include "engine/World.h"
#include "support/ExpectNear.h"
#include "support/FrameDriver.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// The gestures reach positions and scales through the camera's rays, a little off the
// exact figures.
constexpr float kTolerance = 1e-3f;

// The camera sits 10 above the plane y = 0 with a 200 by 200 screen, so the model at the origin
// appears at centre. The collider belongs to a child while the tests add gestures to the model, so
// a press has to be traced from the part to its parent.
struct GestureScene : ::testing::Test {
  Pointer pointer;  // outlives the world
  FrameDriver d;
  Camera* camera = nullptr;
  SceneObject* anchor = nullptr;
  SceneObject* model = nullptr;
  const Vec2 centre{100, 100};

  void SetUp() override {
    pointer.attach(d.world());
    SceneObject& eye = d.world().createObject("ARCamera");
    eye.setTag(kMainCameraTag);
    eye.transform().setLocalPosition({0, 10, 0});
    eye.transform().setLocalEulerAngles({90, 0, 0});  // looking down, screen up along +z
    camera = &eye.addComponent<Camera>();
    camera->setScreenSize({200, 200});
    anchor = &d.world().createObject("CloudImageTarget");
    model = &anchor->createChild("model");
    model->createChild("part").addComponent<BoxCollider>().size = {2, 2, 2};
    d.runFrames(1);
  }

  // Drops the depth and keeps the pixel position, for comparison with pointer coordinates.
  Vec2 onScreen(Vec3 world) const { return Vec2(camera->worldToScreenPoint(world)); }
};

TEST_F(GestureScene, aDragThatStartsOnTheModelKeepsItUnderThePointerOnTheMarkersPlane) {
  model->addComponent<MoveGesture>();
  d.runFrames(1);
  // The 5 pixel offset has to survive the drag. The pointer ends at centre + (55, 40), and the
  // model is expected at centre + (50, 40), not jumped to the pointer itself.
  pointer.press(centre + Vec2(5, 0));  // on the model, off its centre
  d.runFrames(1);
  for (int step = 1; step <= 5; ++step) {
    pointer.moveTo(centre + Vec2(5 + 10 * step, 8 * step));
    d.runFrames(1);
  }
  EXPECT_NEAR(model->transform().position().y, 0, 1e-4) << "it stays on the plane";
  const Vec2 shown = onScreen(model->transform().position());
  EXPECT_NEAR(shown.x, centre.x + 50, 0.5);
  EXPECT_NEAR(shown.y, centre.y + 40, 0.5);

  pointer.release();
  d.runFrames(1);
  const Vec3 dropped = model->transform().position();
  // With the button up, a pointer move must leave the model where it was dropped.
  pointer.moveTo({10, 10});
  d.runFrames(2);
  expectNear(model->transform().position(), dropped, kTolerance);
}

TEST_F(GestureScene, aDragThatStartsBesideTheModelOrWithTwoFingersMovesNothing) {
  model->addComponent<MoveGesture>();
  pointer.press({20, 20});
  d.runFrames(1);
  pointer.moveTo({60, 60});
  d.runFrames(2);
  expectNear(model->transform().position(), {0, 0, 0}, kTolerance);
  pointer.release();

  // The first finger now lands on the model, so only the second finger can be what stops the drag.
  pointer.press(centre);
  pointer.pressSecond(centre + Vec2(30, 0));
  d.runFrames(1);
  pointer.moveTo(centre + Vec2(-40, 0));
  d.runFrames(2);
  expectNear(model->transform().position(), {0, 0, 0}, kTolerance);
}

TEST_F(GestureScene, spreadingTwoFingersOrTurningTheWheelScalesTheModel) {
  model->addComponent<ScaleGesture>();
  pointer.press(centre);
  pointer.pressSecond(centre + Vec2(20, 0));
  d.runFrames(1);
  // The finger distance grows from 20 to 40 pixels, so the scale doubles from 1 to 2.
  pointer.moveSecondTo(centre + Vec2(40, 0));
  d.runFrames(1);
  expectNear(model->transform().localScale(), {2, 2, 2}, kTolerance);
  pointer.releaseSecond();
  pointer.release();
  d.runFrames(1);

  // Both wheel steps arrive before the next frame and must both count. Each multiplies the current
  // scale by 1.1, starting from the 2 left by the pinch: 2 * 1.1 * 1.1 = 2.42.
  pointer.scroll(1);
  pointer.scroll(1);
  d.runFrames(2);
  expectNear(model->transform().localScale(), Vec3(2 * 1.1f * 1.1f), kTolerance);
}

TEST_F(GestureScene, aTwoFingerTwistOrTheRightButtonTurnsTheModelAboutItsAxis) {
  // The axis points down, away from the viewer's side, so a quarter turn about it is -90 degrees
  // about +y, which reads back as 270.
  model->addComponent<RotateGesture>().axis = {0, -1, 0};
  pointer.press(centre);
  pointer.pressSecond(centre + Vec2(20, 0));
  d.runFrames(1);
  pointer.moveSecondTo(centre + Vec2(0, 20));  // a quarter turn anticlockwise on screen
  d.runFrames(1);
  EXPECT_NEAR(model->transform().localEulerAngles().y, 270, 1e-2);
  // No tilt may creep in: the turn is about the given axis alone.
  EXPECT_NEAR(model->transform().localEulerAngles().x, 0, 1e-2);
  pointer.releaseSecond();
  pointer.release();
  d.runFrames(1);

  // Starts the mouse half from zero, so the angle below comes from the right button drag alone.
  model->transform().setLocalRotation(kIdentityRotation);
  pointer.pressRight(centre);
  d.runFrames(1);
  pointer.moveTo(centre + Vec2(10, 0));
  d.runFrames(2);
  EXPECT_NEAR(model->transform().localEulerAngles().y, 5, 1e-2) << "10 pixels at half a degree each";
  pointer.releaseRight();
  // These 40 further pixels would add 20 degrees if the drag were still active; after the release
  // the angle has to stay at 5.
  pointer.moveTo(centre + Vec2(50, 0));
  d.runFrames(2);
  EXPECT_NEAR(model->transform().localEulerAngles().y, 5, 1e-2);
}

}  // namespace
}  // namespace qm::test
