// The primary pointer's frames, and which UI takes it.
#include "engine/Pointer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qm::test {
namespace {

auto caseName = [](const auto& info) { return std::string(info.param.name); };

// Records, in each frame's update, what the pointer says.
class PointerProbe : public Component {
 public:
  std::vector<std::string> seen;

 protected:
  void update() override {
    const Pointer& p = world().service<Pointer>();
    std::string s;
    if (p.wentDownThisFrame()) s += "down ";
    if (p.wentUpThisFrame()) s += "up ";
    s += p.isDown() ? "held" : "free";
    seen.push_back(s);
  }
};

struct Frames : ::testing::Test {
  Pointer pointer;  // outlives the world
  FrameDriver d;
  PointerProbe* probe = nullptr;
  void SetUp() override {
    pointer.attach(d.world());
    probe = &d.world().createObject("probe").addComponent<PointerProbe>();
    d.runFrames(1);
    probe->seen.clear();
  }
};

TEST_F(Frames, aPressCountsInTheNextFrameOnly) {
  pointer.press({10, 20});
  EXPECT_FALSE(pointer.wentDownThisFrame());
  d.runFrames(3);
  pointer.release();
  d.runFrames(2);
  EXPECT_THAT(probe->seen, ::testing::ElementsAre("down held", "held", "held", "up free", "free"));
  EXPECT_EQ(pointer.position(), Vec2(10, 20));
}

TEST_F(Frames, aTapBetweenTwoFramesStillShowsInTheNextOne) {
  pointer.press({5, 5});
  pointer.release();
  d.runFrames(2);
  EXPECT_THAT(probe->seen, ::testing::ElementsAre("down up free", "free"));
}

TEST_F(Frames, aPressWhileHeldIsNoNewPressButMovesThePointer) {
  pointer.press({1, 1});
  d.runFrames(1);
  pointer.press({7, 8});
  d.runFrames(1);
  EXPECT_THAT(probe->seen, ::testing::ElementsAre("down held", "held"));
  EXPECT_EQ(pointer.position(), Vec2(7, 8));
}

TEST(Pointer, withoutAWorldNothingEverGoesDown) {
  Pointer pointer;
  pointer.press({1, 1});
  EXPECT_TRUE(pointer.isDown());
  EXPECT_FALSE(pointer.wentDownThisFrame());
}

// --- what the UI takes

struct UiCase {
  const char* name;
  std::function<void(SceneObject& canvas, SceneObject& element, EventSystem& events)> arrange;
  bool over;
  Vec2 point{100, 100};
};

class UiUnderPointer : public ::testing::TestWithParam<UiCase> {};

// An 800 x 600 screen canvas with one element at (50, 50) to (150, 150) that has an Image.
TEST_P(UiUnderPointer, onlyActiveElementsThatTakePointerInputCount) {
  const UiCase& c = GetParam();
  Pointer pointer;
  FrameDriver d;
  pointer.attach(d.world());
  SceneObject& canvas = d.world().createObject("Canvas");
  canvas.addComponent<Canvas>().setScreenSize({800, 600});
  canvas.addComponent<RectTransform>();
  SceneObject& element = canvas.createChild("element");
  RectTransform& rt = element.addComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = {0, 0};
  rt.pivot = {0, 0};
  rt.anchoredPosition = {50, 50};
  rt.sizeDelta = {100, 100};
  element.addComponent<Image>();
  SceneObject& system = d.world().createObject("EventSystem");
  EventSystem& events = system.addComponent<EventSystem>();
  if (c.arrange) c.arrange(canvas, element, events);
  pointer.moveTo(c.point);

  EXPECT_EQ(events.isPointerOverUI(), c.over);
  if (events.isActiveAndEnabled()) {
    EXPECT_EQ(!events.uiObjectsAt(c.point).empty(), c.over);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Elements, UiUnderPointer,
    ::testing::Values(
        UiCase{"anImage", nullptr, true},
        UiCase{"itsLowerLeftCorner", nullptr, true, {50, 50}},
        UiCase{"justPastItsUpperEdge", nullptr, false, {100, 150}},
        UiCase{"besideIt", nullptr, false, {300, 100}},
        UiCase{"anImageThatLetsInputThrough",
               [](SceneObject&, SceneObject& e, EventSystem&) { e.getComponent<Image>()->raycastTarget = false; }, false},
        UiCase{"aHiddenElement", [](SceneObject&, SceneObject& e, EventSystem&) { e.setActive(false); }, false},
        UiCase{"aDisabledImage",
               [](SceneObject&, SceneObject& e, EventSystem&) { e.getComponent<Image>()->setEnabled(false); }, false},
        UiCase{"aDisabledCanvas",
               [](SceneObject& c, SceneObject&, EventSystem&) { c.getComponent<Canvas>()->setEnabled(false); }, false},
        UiCase{"aDisabledNestedCanvas",
               [](SceneObject&, SceneObject& e, EventSystem&) { e.addComponent<Canvas>().setEnabled(false); }, false},
        UiCase{"aWorldSpaceCanvas",
               [](SceneObject& c, SceneObject&, EventSystem&) {
                 c.getComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
               },
               false},
        UiCase{"outsideEveryCanvas", [](SceneObject&, SceneObject& e, EventSystem&) { e.setParent(nullptr, false); },
               false},
        UiCase{"aButtonOfItsOwnRectangle",
               [](SceneObject&, SceneObject& e, EventSystem&) {
                 e.world().destroy(*e.getComponent<Image>());
                 e.addComponent<Button>();
               },
               true},
        UiCase{"aButtonWhoseImageLetsInputThrough",
               [](SceneObject&, SceneObject& e, EventSystem&) {
                 e.getComponent<Image>()->raycastTarget = false;
                 e.addComponent<Button>();
               },
               false},
        UiCase{"theEventSystemOff", [](SceneObject&, SceneObject&, EventSystem& s) { s.setEnabled(false); }, false}),
    caseName);

TEST(UiUnderPointer, anyOtherPointerIdIsOverNothing) {
  Pointer pointer;
  FrameDriver d;
  pointer.attach(d.world());
  SceneObject& canvas = d.world().createObject("Canvas");
  canvas.addComponent<Canvas>().setScreenSize({800, 600});
  canvas.addComponent<Image>();
  canvas.addComponent<RectTransform>();
  EventSystem& events = d.world().createObject("EventSystem").addComponent<EventSystem>();
  pointer.moveTo({10, 10});
  EXPECT_TRUE(events.isPointerOverUI(0));
  EXPECT_FALSE(events.isPointerOverUI(1));
  EXPECT_FALSE(events.isPointerOverUI(-1));
}

}  // namespace
}  // namespace qm::test
