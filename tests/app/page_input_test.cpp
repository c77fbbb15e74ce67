// The page's pointers and keys as the engine receives them: the same hand-over as the
// desktop window's, from the browser's pointer ids and top-left positions.
#include "app/web/PageInput.h"

#include "engine/Keyboard.h"
#include "engine/Pointer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "support/CaseName.h"
#include "support/FrameDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qm::test {
namespace {

// The page counts y downwards and the engine upwards, so page y 30 becomes 480 - 30.5 = 449.5, the
// centre of that pixel.
constexpr int kFrameHeight = 480;

// One browser pointer event. A move ignores the button, and a cancel ignores both the button and
// the position.
struct Step {
  enum Kind { Down, Move, Up, Cancel } kind;
  int id;
  // Numbered as in browser pointer events: 0 is the main button, 2 the right one.
  int button;
  Vec2 at;  // the page's: frame pixels from the top left
};

// The steps are played in order, and the expected values describe the engine's pointer after the
// last one.
struct InputCase {
  const char* name;
  std::vector<Step> steps;
  bool primaryDown, secondDown, rightDown;
  Vec2 primaryAt;  // the engine's: from the bottom left, at pixel centres
};

// Ids from 11 up play fingers and id 1 the mouse. Ids are the browser's own numbers, so the order
// of pressing, not the value, decides which finger is primary.
const InputCase kCases[] = {
    {"aFingerPressesThePrimaryPointerAtItsPixelCentre", {{Step::Down, 11, 0, {20, 30}}}, true, false, false,
     {20.5f, kFrameHeight - 30.5f}},
    {"aSecondFingerIsTheSecondTouchAndLeavesThePrimaryWhereItIs",
     {{Step::Down, 11, 0, {20, 30}}, {Step::Down, 12, 0, {200, 300}}, {Step::Move, 12, 0, {210, 310}}},
     true, true, false, {20.5f, kFrameHeight - 30.5f}},
    {"aThirdFingerChangesNothing",
     {{Step::Down, 11, 0, {20, 30}}, {Step::Down, 12, 0, {200, 300}}, {Step::Down, 13, 0, {5, 5}},
      {Step::Up, 13, 0, {5, 5}}},
     true, true, false, {20.5f, kFrameHeight - 30.5f}},
    {"liftingTheFirstFingerReleasesAtWhereItLeft",
     {{Step::Down, 11, 0, {20, 30}}, {Step::Down, 12, 0, {200, 300}}, {Step::Up, 11, 0, {40, 60}}},
     false, true, false, {40.5f, kFrameHeight - 60.5f}},
    {"theRightButtonTurnsWithoutTakingThePrimary", {{Step::Down, 1, 2, {100, 100}}}, false, false, true,
     {100.5f, kFrameHeight - 100.5f}},
    {"aCancelledFirstFingerLetsGoWhereItWasLast",
     {{Step::Down, 11, 0, {20, 30}}, {Step::Move, 11, 0, {40, 60}}, {Step::Cancel, 11, 0, {0, 0}}},
     false, false, false, {40.5f, kFrameHeight - 60.5f}},
    {"aCancelledSecondFingerLeavesTheFirstDown",
     {{Step::Down, 11, 0, {20, 30}}, {Step::Down, 12, 0, {200, 300}}, {Step::Cancel, 12, 0, {0, 0}}},
     true, false, false, {20.5f, kFrameHeight - 30.5f}},
    {"aCancelledMouseLetsGoOfBothButtons",
     {{Step::Down, 1, 0, {20, 30}}, {Step::Down, 1, 2, {20, 30}}, {Step::Cancel, 1, 0, {0, 0}}},
     false, false, false, {20.5f, kFrameHeight - 30.5f}},
    {"aMouseMovesThePointerWithNoButtonDown", {{Step::Move, 1, 0, {0, 0}}}, false, false, false,
     {0.5f, kFrameHeight - 0.5f}},
};

class PageInputHandOver : public ::testing::TestWithParam<InputCase> {};

TEST_P(PageInputHandOver, reachesTheEnginesPointerAsTheDesktopWindowHandsItOver) {
  Pointer pointer;
  Keyboard keyboard;
  // The frame height is handed over as a function for PageInput to call; here it gives a constant.
  PageInput input(pointer, keyboard, [] { return kFrameHeight; });
  for (const Step& s : GetParam().steps) {
    if (s.kind == Step::Down) input.pointerDown(s.id, s.button, s.at);
    if (s.kind == Step::Move) input.pointerMove(s.id, s.at);
    if (s.kind == Step::Up) input.pointerUp(s.id, s.button, s.at);
    // A cancel carries no position, so the pointer must stay at its last known place: after a move
    // to (40, 60) that is (40.5, 419.5), not the corner written in the step.
    if (s.kind == Step::Cancel) input.pointerCancel(s.id);
  }
  EXPECT_EQ(pointer.isDown(), GetParam().primaryDown);
  EXPECT_EQ(pointer.secondIsDown(), GetParam().secondDown);
  EXPECT_EQ(pointer.rightIsDown(), GetParam().rightDown);
  EXPECT_FLOAT_EQ(pointer.position().x, GetParam().primaryAt.x);
  EXPECT_FLOAT_EQ(pointer.position().y, GetParam().primaryAt.y);
}

INSTANTIATE_TEST_SUITE_P(Rows, PageInputHandOver, ::testing::ValuesIn(kCases), caseName);

// The table above checks just the primary position; this covers the second touch, where page (250,
// 350) becomes (250.5, 129.5).
TEST(PageInput, aSecondTouchFollowsItsOwnFingerInTheEnginesFrame) {
  Pointer pointer;
  Keyboard keyboard;
  PageInput input(pointer, keyboard, [] { return kFrameHeight; });
  input.pointerDown(11, 0, {20, 30});
  input.pointerDown(12, 0, {200, 300});
  input.pointerMove(12, {250, 350});
  EXPECT_FLOAT_EQ(pointer.secondPosition().x, 250.5f);
  EXPECT_FLOAT_EQ(pointer.secondPosition().y, kFrameHeight - 350.5f);
  // Lifting the second finger must not release the first.
  input.pointerUp(12, 0, {260, 360});
  EXPECT_FALSE(pointer.secondIsDown());
  EXPECT_TRUE(pointer.isDown());
}

// A touch the browser takes away (pointercancel) taps nothing under it; the next tap does.
TEST(PageInput, aCancelledTouchOnAButtonTapsNothing) {
  Pointer pointer;  // outlives the world
  Keyboard keyboard;
  FrameDriver d;
  // The world keeps using this pointer, so it is declared before the frame driver and destroyed
  // after it.
  pointer.attach(d.world());
  SceneObject& canvas = d.world().createObject("Canvas");
  canvas.addComponent<Canvas>().setScreenSize({640, kFrameHeight});
  canvas.addComponent<RectTransform>();
  SceneObject& button = canvas.createChild("button");
  RectTransform& rt = button.addComponent<RectTransform>();
  // With anchors and pivot all at the lower left, the button covers 0 to 200 both ways in engine
  // coordinates.
  rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
  rt.sizeDelta = {200, 200};  // the frame's lower left corner
  button.addComponent<Image>();
  int clicks = 0;
  button.addComponent<Button>().onClick.addListener([&clicks] { ++clicks; });
  d.world().createObject("EventSystem").addComponent<EventSystem>();
  PageInput input(pointer, keyboard, [] { return kFrameHeight; });
  // The scene runs one frame before the first press arrives.
  d.runFrames(1);

  // Page (50, 430) becomes (50.5, 49.5) in the engine, well inside the button.
  const Vec2 onIt{50, kFrameHeight - 50};
  input.pointerDown(11, 0, onIt);
  // A frame between press and cancel lets the event system see the button pressed; without it the
  // cancel would prove little.
  d.runFrames(1);
  input.pointerCancel(11);
  // Two frames give a wrongly reported release time to arrive as a click.
  d.runFrames(2);
  EXPECT_EQ(clicks, 0);
  // The new finger has another id, so a click also shows that the cancelled one no longer holds
  // the primary place.
  input.pointerDown(12, 0, onIt);
  d.runFrames(1);
  input.pointerUp(12, 0, onIt);
  d.runFrames(1);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace qm::test
