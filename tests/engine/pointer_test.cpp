// The primary pointer's frames, and which UI takes it.
#include "engine/Keyboard.h"
#include "engine/Pointer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// Turns a case's name into the test's suffix. GoogleTest needs these to be unique within a suite
// and made of letters, digits and underscores.
auto caseName = [](const auto& info) { return std::string(info.param.name); };

// Records, in each frame's update, what the pointer says.
class PointerProbe : public Component {
 public:
  std::vector<std::string> seen;

 protected:
  // Both edges can fall in one frame, so they are written separately from the state: a press and
  // release between two frames reads "down up free". The last word is the state at the time of the
  // update.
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
    // After this the probe can reach the pointer through the world's services.
    pointer.attach(d.world());
    probe = &d.world().createObject("probe").addComponent<PointerProbe>();
    // One frame is run and its record dropped, so the list in each test begins with the first
    // frame the test runs itself.
    d.runFrames(1);
    probe->seen.clear();
  }
};

TEST_F(Frames, aPressCountsInTheNextFrameOnly) {
  pointer.press({10, 20});
  // The press has been taken, but its edge is not shown until a frame begins.
  EXPECT_FALSE(pointer.wentDownThisFrame());
  d.runFrames(3);
  pointer.release();
  d.runFrames(2);
  EXPECT_THAT(probe->seen, ::testing::ElementsAre("down held", "held", "held", "up free", "free"));
  // A release leaves the position where the pointer last was.
  EXPECT_EQ(pointer.position(), Vec2(10, 20));
}

TEST_F(Frames, aTapBetweenTwoFramesStillShowsInTheNextOne) {
  // No frame runs between the two calls, so the next frame has to report both edges although the
  // pointer is already free.
  pointer.press({5, 5});
  pointer.release();
  d.runFrames(2);
  EXPECT_THAT(probe->seen, ::testing::ElementsAre("down up free", "free"));
}

TEST_F(Frames, aPressWhileHeldIsNoNewPressButMovesThePointer) {
  pointer.press({1, 1});
  d.runFrames(1);
  // The pointer is still held, so there is no second "down"; only the position changes, from (1,
  // 1) to (7, 8).
  pointer.press({7, 8});
  d.runFrames(1);
  EXPECT_THAT(probe->seen, ::testing::ElementsAre("down held", "held"));
  EXPECT_EQ(pointer.position(), Vec2(7, 8));
}

TEST_F(Frames, aCancelledTouchEndsWithNoRelease) {
  pointer.press({3, 4});
  d.runFrames(1);
  // The frame before has already shown this press, so the next one reads plain "free", without an
  // "up".
  pointer.cancel();
  d.runFrames(1);
  pointer.press({3, 4});
  // This time no frame has seen the press yet. Its "down" still appears in the next frame, but
  // again no "up" follows.
  pointer.cancel();
  d.runFrames(2);
  EXPECT_THAT(probe->seen, ::testing::ElementsAre("down held", "free", "down free", "free"));
}

TEST(Pointer, withoutAWorldNothingEverGoesDown) {
  Pointer pointer;
  pointer.press({1, 1});
  // The held state follows the call directly, while the edge needs the frames of an attached
  // world.
  EXPECT_TRUE(pointer.isDown());
  EXPECT_FALSE(pointer.wentDownThisFrame());
}

// --- what the UI takes

struct UiCase {
  const char* name;
  // Changes the scene before the pointer is placed; null leaves it as built.
  std::function<void(SceneObject& canvas, SceneObject& element, EventSystem& events)> arrange;
  bool over;
  // The default is the middle of the element.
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
  // With both anchors and the pivot at the lower left, anchoredPosition is the element's lower
  // left corner. As the anchors coincide, sizeDelta is its full size.
  rt.anchorMin = rt.anchorMax = {0, 0};
  rt.pivot = {0, 0};
  rt.anchoredPosition = {50, 50};
  rt.sizeDelta = {100, 100};
  element.addComponent<Image>();
  SceneObject& system = d.world().createObject("EventSystem");
  EventSystem& events = system.addComponent<EventSystem>();
  if (c.arrange) c.arrange(canvas, element, events);
  // No frame runs between the arrangement and the questions below, so the answers must come from
  // the scene as it stands now.
  pointer.moveTo(c.point);

  EXPECT_EQ(events.isPointerOverUI(), c.over);
  // With the event system off only isPointerOverUI has an expected answer, so the list of objects
  // is not compared.
  if (events.isActiveAndEnabled()) {
    EXPECT_EQ(!events.uiObjectsAt(c.point).empty(), c.over);
  }
}

// The rectangle includes its lower edges and excludes its upper ones: from 50 with a size of 100,
// the point (50, 50) is inside and a y of 150 is outside.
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
                 // Only the render mode differs from the plain case; a canvas placed in the world
                 // does not count as UI under the pointer.
                 c.getComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
               },
               false},
        UiCase{"outsideEveryCanvas", [](SceneObject&, SceneObject& e, EventSystem&) { e.setParent(nullptr, false); },
               false},
        UiCase{"aButtonOfItsOwnRectangle",
               [](SceneObject&, SceneObject& e, EventSystem&) {
                 // Without the Image, the Button has to take the pointer by its own rectangle.
                 e.world().destroy(*e.getComponent<Image>());
                 e.addComponent<Button>();
               },
               true},
        UiCase{"aButtonWhoseImageLetsInputThrough",
               [](SceneObject&, SceneObject& e, EventSystem&) {
                 // An Image that is present decides for the Button too: once it lets input
                 // through, the Button's rectangle no longer counts, unlike in the case above.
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
  // The canvas carries the image itself, so the point (10, 10) is over UI and only the id can make
  // the answer false.
  canvas.addComponent<Image>();
  canvas.addComponent<RectTransform>();
  EventSystem& events = d.world().createObject("EventSystem").addComponent<EventSystem>();
  pointer.moveTo({10, 10});
  // Id 0 stands for the attached pointer.
  EXPECT_TRUE(events.isPointerOverUI(0));
  EXPECT_FALSE(events.isPointerOverUI(1));
  EXPECT_FALSE(events.isPointerOverUI(-1));
}


// --- clicks: a press and a release over the same button

struct ClickScene {
  Pointer pointer;  // outlives the world
  FrameDriver d;
  SceneObject* canvas = nullptr;
  // The buttons' listeners hold references to these counters, so a scene must stay where it was
  // constructed and not be copied.
  int backClicks = 0, frontClicks = 0;
  SceneObject* back = nullptr;
  SceneObject* front = nullptr;

  // Two buttons on an 800 x 600 screen: back at (0, 0) to (200, 200), front over its upper
  // right quarter at (100, 100) to (300, 300), drawn later.
  ClickScene() {
    pointer.attach(d.world());
    canvas = &d.world().createObject("Canvas");
    canvas->addComponent<Canvas>().setScreenSize({800, 600});
    canvas->addComponent<RectTransform>();
    // The order matters: the button made later is drawn later and wins where the two overlap, from
    // 100 to 200 on both axes.
    back = &button("back", {0, 0}, backClicks);
    front = &button("front", {100, 100}, frontClicks);
    d.world().createObject("EventSystem").addComponent<EventSystem>();
    // Gives the new components their first frame before a test presses anything.
    d.runFrames(1);
  }
  // Makes a 200 x 200 button whose lower left corner is at the given point. Each click raises the
  // caller's counter, which must outlive the button's use.
  SceneObject& button(const char* name, Vec2 at, int& clicks) {
    SceneObject& o = canvas->createChild(name);
    RectTransform& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
    rt.anchoredPosition = at;
    rt.sizeDelta = {200, 200};
    o.addComponent<Image>();
    o.addComponent<Button>().onClick.addListener([&clicks] { ++clicks; });
    return o;
  }
  // The press gets a frame of its own, so press and release are seen in different frames. The move
  // has to come before the release, or the release would still be at the point of the press.
  void tap(Vec2 down, Vec2 up) {
    pointer.press(down);
    d.runFrames(1);
    pointer.moveTo(up);
    pointer.release();
    d.runFrames(1);
  }
};

struct ClickCase {
  const char* name;
  Vec2 down, up;
  // Expected number of clicks on each button.
  int back, front;
  std::function<void(ClickScene&)> arrange;
};

class Clicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(Clicks, goToTheTopmostButtonPressedAndReleasedOver) {
  const ClickCase& c = GetParam();
  ClickScene s;
  // The scene has already run a frame, so this changes a running UI.
  if (c.arrange) c.arrange(s);
  s.tap(c.down, c.up);
  EXPECT_EQ(s.backClicks, c.back);
  EXPECT_EQ(s.frontClicks, c.front);
}

// The point (50, 50) is on back alone, (250, 250) on front alone, (150, 150) on both and (500,
// 500) on neither. A click needs press and release over the same button, so a tap from back to
// front counts for neither.
INSTANTIATE_TEST_SUITE_P(
    Taps, Clicks,
    ::testing::Values(
        ClickCase{"onTheBackButtonAlone", {50, 50}, {60, 60}, 1, 0, nullptr},
        ClickCase{"whereBothOverlapTheLaterOneTakesIt", {150, 150}, {150, 150}, 0, 1, nullptr},
        ClickCase{"releasedOverAnotherButton", {50, 50}, {250, 250}, 0, 0, nullptr},
        ClickCase{"releasedBesideEveryButton", {50, 50}, {500, 500}, 0, 0, nullptr},
        ClickCase{"pressedBesideAndReleasedOverOne", {500, 500}, {50, 50}, 0, 0, nullptr},
        ClickCase{"aHiddenFrontButtonLetsTheBackOneTakeIt", {150, 150}, {150, 150}, 1, 0,
                  [](ClickScene& s) { s.front->setActive(false); }},
        ClickCase{"aHigherCanvasIsOnTopWhateverItsOrder", {150, 150}, {150, 150}, 1, 0,
                  [](ClickScene& s) {
                    // The order of 5 lifts this canvas, and back with it, above the one that holds
                    // front. That outweighs front having been made later than back.
                    SceneObject& top = s.d.world().createObject("Top");
                    top.addComponent<Canvas>().sortingOrder = 5;
                    s.back->setParent(&top, true);
                  }},
        ClickCase{"aLabelOnAButtonLeadsToTheButton", {20, 20}, {20, 20}, 1, 0,
                  [](ClickScene& s) {
                    // The label covers the whole button and its Image is hit first. It has no
                    // Button of its own, so the click must pass up to its parent.
                    SceneObject& label = s.back->createChild("label");
                    RectTransform& rt = label.addComponent<RectTransform>();
                    rt.stretchToParent();
                    label.addComponent<Image>();
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clicks, aTapBetweenTwoFramesClicksOnce) {
  ClickScene s;
  s.pointer.press({50, 50});
  s.pointer.release();
  // The extra frames show that the click is not delivered again.
  s.d.runFrames(3);
  EXPECT_EQ(s.backClicks, 1);
}

TEST(Clicks, aCancelledTouchClicksNothingAndTheNextTapClicksOnce) {
  ClickScene s;
  s.pointer.press({50, 50});
  s.d.runFrames(1);
  // The press has been seen by a frame here; the second round below cancels before any frame has
  // run.
  s.pointer.cancel();
  s.d.runFrames(2);
  EXPECT_EQ(s.backClicks, 0);
  s.pointer.press({50, 50});
  s.pointer.cancel();
  s.d.runFrames(2);
  EXPECT_EQ(s.backClicks, 0);
  // A full tap must give exactly one click, which shows that neither cancelled press left anything
  // behind.
  s.tap({50, 50}, {50, 50});
  EXPECT_EQ(s.backClicks, 1);
}

// --- typing: the field pressed last has the keyboard

TEST(Typing, goesToThePressedFieldUntilReturnOrAPressElsewhere) {
  ClickScene s;
  Keyboard keyboard;
  keyboard.attach(s.d.world());
  // The field covers (400, 400) to (600, 600). Its button needs some counter, and this test does
  // not look at backClicks.
  SceneObject& fieldObject = s.button("field", {400, 400}, s.backClicks);
  InputField& field = fieldObject.addComponent<InputField>();
  std::vector<std::string> ended;
  field.onEndEdit.addListener([&ended](const std::string& text) { ended.push_back(text); });

  keyboard.type("lost");  // no field has the keyboard yet
  s.d.runFrames(1);
  s.tap({450, 450}, {450, 450});
  // The escapes are one accented letter in two UTF-8 bytes.
  keyboard.type("h\xc3\xa9");
  s.d.runFrames(1);
  keyboard.type("llo");
  s.d.runFrames(1);
  // Held for one frame, the key removes one character, the final "o".
  keyboard.press("Backspace");
  s.d.runFrames(1);
  keyboard.release("Backspace");
  // A hex escape takes in every hex digit that follows it; "l" is not one, so the literal can go
  // on without a break.
  EXPECT_EQ(field.text(), "h\xc3\xa9ll");
  keyboard.press("Return");
  s.d.runFrames(1);
  keyboard.release("Return");
  // Return has taken the keyboard away from the field, so this text goes nowhere.
  keyboard.type("x");
  s.d.runFrames(1);
  EXPECT_EQ(field.text(), "h\xc3\xa9ll");
  EXPECT_EQ(ended, std::vector<std::string>{"h\xc3\xa9ll"});

  // Pressing the field again keeps its text and starts a second edit, which is reported at its end
  // even though nothing was typed.
  s.tap({450, 450}, {450, 450});
  s.tap({50, 50}, {50, 50});  // elsewhere: the edit ends
  keyboard.type("y");
  s.d.runFrames(1);
  EXPECT_EQ(field.text(), "h\xc3\xa9ll");
  EXPECT_EQ(ended.size(), 2u);
}


// --- scrolling: a press on a scroll view drags its content

TEST(Scrolling, aDragOnAScrollViewMovesItsContentWithThePointerAndEndsAtTheRelease) {
  ClickScene s;
  SceneObject& view = s.canvas->createChild("view");
  RectTransform& vr = view.addComponent<RectTransform>();
  vr.anchorMin = vr.anchorMax = vr.pivot = {0, 0};
  vr.anchoredPosition = {400, 100};
  vr.sizeDelta = {200, 100};
  view.addComponent<Image>();
  ScrollRect& scroll = view.addComponent<ScrollRect>();
  // With one axis and no inertia, the content moves exactly as far as the pointer and stays put
  // after the release.
  scroll.vertical = false;
  scroll.inertia = false;
  SceneObject& content = view.createChild("content");
  RectTransform& cr = content.addComponent<RectTransform>();
  cr.anchorMin = cr.anchorMax = cr.pivot = {0, 0};
  // Content of 600 in a view of 200 leaves 400 to scroll, so the drag of 100 below stays well
  // within its limits.
  cr.sizeDelta = {600, 100};
  scroll.content = &cr;
  int began = 0, ended = 0;
  scroll.onBeginDrag.addListener([&began] { ++began; });
  scroll.onEndDrag.addListener([&ended] { ++ended; });
  s.d.runFrames(1);

  s.pointer.press({500, 150});
  s.d.runFrames(1);
  // The pointer goes through 475, 450 and 425 to 400, one move per frame. The content ends at
  // -100, and the four moves must count as one drag.
  for (int i = 0; i < 4; ++i) {
    s.pointer.moveTo({500.0f - 25 * (i + 1), 150});
    s.d.runFrames(1);
  }
  s.pointer.release();
  s.d.runFrames(2);
  EXPECT_FLOAT_EQ(cr.anchoredPosition.x, -100);
  EXPECT_EQ(began, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(scroll.dragging());

  s.pointer.press({50, 50});  // a press beside it drags nothing
  s.d.runFrames(1);
  s.pointer.moveTo({10, 50});
  s.d.runFrames(1);
  s.pointer.release();
  s.d.runFrames(1);
  EXPECT_FLOAT_EQ(cr.anchoredPosition.x, -100);
  EXPECT_EQ(began, 1);
}

}  // namespace
}  // namespace qm::test
