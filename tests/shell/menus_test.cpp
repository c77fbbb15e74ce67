// The sliding menus, the tutorial, swiping through instruction pages, snapping scroll
// pages, the backdrop and the link label.
#include "ShellFixture.h"

#include "engine/Pointer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "shell/ManageTutorial.h"
#include "shell/MenuNavigation.h"
#include "shell/OnEnableDisable.h"
#include "shell/SetText.h"
#include "shell/SnapScrolling.h"
#include "shell/Swiping.h"
#include "support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using ::testing::ElementsAreArray;

// --- the sliding menu

struct MenuCase {
  const char* name;
  Vec3 start;  // where the scene placed the container
  std::function<void(MenuNavigation&)> press;
  std::optional<bool> closePanelShown;  // nothing: left as it was
  std::vector<Vec3> frames;  // the container after each frame
};

class MenuEasing : public ::testing::TestWithParam<MenuCase> {};

// Each frame adds 0.4 of what is left, so 0.6 of the distance remains. From 0 to 700 that gives
// 280, then 280 + 0.4 * 420 = 448, then 448 + 0.4 * 252 = 548.8.
TEST_P(MenuEasing, containerCoversFortyPercentOfTheRemainingWayEachFrame) {
  const MenuCase& c = GetParam();
  Shell s;
  SceneObject& closePanel = s.world().createObject("ClosePanel");
  // The panel starts in the opposite state to the one the case expects, so a press that does
  // nothing fails. Where the case expects no change, it starts shown and must stay so.
  const bool shownBefore = c.closePanelShown ? !*c.closePanelShown : true;
  closePanel.setActive(shownBefore);
  auto& container = s.world().createObject("Menu").addComponent<RectTransform>();
  container.anchoredPosition = {c.start.x, c.start.y};
  // The anchored position holds x and y alone, so the depth goes into the transform. The loop
  // below puts the two together again before comparing.
  container.transform().setLocalPosition({0, 0, c.start.z});
  auto& menu = s.world().createObject("Navigation").addComponent<MenuNavigation>();
  menu.ClosePanel = &closePanel;
  menu.menuContainer = &container;
  if (c.press) c.press(menu);
  // This is checked before any frame: the panel changes at once with the press, while the
  // container moves with the frames.
  EXPECT_EQ(closePanel.activeSelf(), c.closePanelShown.value_or(shownBefore));
  for (std::size_t f = 0; f < c.frames.size(); ++f) {
    s.driver.runFrames(1);
    const Vec3 at(container.anchoredPosition, container.transform().localPosition().z);
    EXPECT_NEAR(at.x, c.frames[f].x, 1e-3f) << "frame " << f + 1;
    EXPECT_NEAR(at.y, c.frames[f].y, 1e-3f) << "frame " << f + 1;
    EXPECT_NEAR(at.z, c.frames[f].z, 1e-3f) << "frame " << f + 1;
  }
}

// MenuButton heads for MoveSize, 700 unless a case changes it, MenuButtonFromRight for its
// negative and MenuPanelBack for 0. With MoveSize 100, set before the press, the container reaches
// 40 and then 64. NavigateTo(7) also heads for 0 but leaves the panel alone.
INSTANTIATE_TEST_SUITE_P(
    Presses, MenuEasing,
    ::testing::Values(
        MenuCase{"fromTheLeft", {0, 0, 0}, [](MenuNavigation& m) { m.MenuButton(); }, true,
                 {{280, 0, 0}, {448, 0, 0}, {548.8f, 0, 0}, {609.28f, 0, 0}}},
        MenuCase{"fromTheRight", {0, 0, 0}, [](MenuNavigation& m) { m.MenuButtonFromRight(); }, true,
                 {{-280, 0, 0}, {-448, 0, 0}, {-548.8f, 0, 0}}},
        MenuCase{"backFromTheLeft", {700, 0, 0}, [](MenuNavigation& m) { m.MenuPanelBack(); }, false,
                 {{420, 0, 0}, {252, 0, 0}, {151.2f, 0, 0}}},
        MenuCase{"aSmallerSlide", {0, 0, 0}, [](MenuNavigation& m) { m.MoveSize = 100; m.MenuButton(); }, true,
                 {{40, 0, 0}, {64, 0, 0}}},
        MenuCase{"anyOtherIndexCloses", {-700, 0, 0}, [](MenuNavigation& m) { m.NavigateTo(7); }, std::nullopt,
                 {{-420, 0, 0}, {-252, 0, 0}}},
        // The target starts at the origin, so a container placed elsewhere drifts there in
        // all three coordinates from the first frame.
        MenuCase{"placedElsewhereDriftsHome", {100, 50, 10}, nullptr, std::nullopt, {{60, 30, 6}, {36, 18, 3.6f}}}),
    caseName);

// --- the tutorial

struct TutorialCase {
  const char* name;
  bool usePreferenceStore;
  bool skipOnFirstRun;
  bool shownOnSecondRun;
};

class TutorialAcrossARelaunch : public ::testing::TestWithParam<TutorialCase> {};

TEST_P(TutorialAcrossARelaunch, showsUntilSkippedWhileTheStoreIsUsed) {
  const TutorialCase& c = GetParam();
  // The platform lives across both launches and carries the stored value from one to the other;
  // each launch has a world of its own that ends with it.
  TestPlatform platform;
  auto launch = [&](const std::function<void(ManageTutorial&)>& then) {
    FrameDriver driver;
    platform.attach(driver.world());
    SceneObject& panel = driver.world().createObject("TutorialPanel");
    SceneObject& o = driver.world().createObject("Tutorial");
    // The component is given its flag and panel while hidden, so both are in place when it first
    // wakes.
    o.setActive(false);
    auto& tutorial = o.addComponent<ManageTutorial>();
    tutorial.UsePreferenceStore = c.usePreferenceStore;
    tutorial.TutorialPanel = &panel;
    o.setActive(true);
    driver.runFrames(1);
    // Taken before then runs, so the result tells how the tutorial started and not what Skip did
    // to it.
    const bool shownAtStart = panel.activeSelf();
    then(tutorial);
    return shownAtStart;
  };

  EXPECT_TRUE(launch([&](ManageTutorial& t) {
    if (!c.skipOnFirstRun) return;
    t.Skip();
    EXPECT_FALSE(t.TutorialPanel->activeSelf());
  }));
  // What Skip stored is on disk: a new launch opens the store afresh.
  platform.reopenPreferences();
  // The value follows Skip alone: skippedWithoutTheStore expects 1 too, although
  // UsePreferenceStore is false. That flag decides whether a launch heeds the value, which is why
  // the tutorial shows again in that case.
  EXPECT_EQ(platform.preferences->get("Tutorial"), c.skipOnFirstRun ? 1 : 0);
  EXPECT_EQ(launch([](ManageTutorial&) {}), c.shownOnSecondRun);
}

INSTANTIATE_TEST_SUITE_P(Runs, TutorialAcrossARelaunch,
                         ::testing::Values(TutorialCase{"notSkipped", true, false, true},
                                           TutorialCase{"skipped", true, true, false},
                                           TutorialCase{"skippedWithoutTheStore", false, true, true},
                                           TutorialCase{"notSkippedWithoutTheStore", false, false, true}),
                         caseName);

// --- swiping

struct Pages : Shell {
  explicit Pages(int n) {
    for (int k = 0; k < n; ++k) {
      SceneObject& page = world().createObject("Page" + std::to_string(k));
      page.setActive(k == 0);
      pages.push_back(&page);
    }
    swiping = &world().createObject("Swiping").addComponent<Swiping>();
    swiping->Instructions = pages;
  }
  // All visible pages are listed, so a page left on beside the right one shows up as a second
  // number.
  std::vector<int> shown() const {
    std::vector<int> out;
    for (std::size_t k = 0; k < pages.size(); ++k)
      if (pages[k]->activeSelf()) out.push_back(static_cast<int>(k));
    return out;
  }
  std::vector<SceneObject*> pages;
  Swiping* swiping = nullptr;
};

struct PagingStep {
  char swipe;  // 'L' (to the next page) or 'R'
  // The component's counter, which can be one past the page shown: with three pages i can be 3
  // while page 2 is visible.
  int i;
  std::vector<int> shown;
};

struct PagingCase {
  const char* name;
  int pages;
  std::vector<PagingStep> steps;
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, leftShowsTheNextPageAndRightThePreviousFromEitherEnd) {
  const PagingCase& c = GetParam();
  Pages p(c.pages);
  for (std::size_t k = 0; k < c.steps.size(); ++k) {
    const PagingStep& step = c.steps[k];
    if (step.swipe == 'L')
      p.swiping->SwipeLeft();
    else
      p.swiping->SwipeRight();
    EXPECT_EQ(p.swiping->i, step.i) << "after swipe " << k + 1;
    EXPECT_THAT(p.shown(), ElementsAreArray(step.shown)) << "after swipe " << k + 1;
  }
}

// From one past the end a right swipe takes two off i: 3 goes to 1 with three pages, and 2 goes to
// 0 with two. With one page it stops at 0, and with none i stays 0 both ways.
INSTANTIATE_TEST_SUITE_P(
    Rows, Paging,
    ::testing::Values(
        // Past the last page i runs one over and the last page stays; one right swipe from
        // there shows the page before the last.
        PagingCase{"pastTheLastPageAndBack",
                   3,
                   {{'L', 1, {1}}, {'L', 2, {2}}, {'L', 3, {2}}, {'L', 3, {2}}, {'R', 1, {1}}, {'R', 0, {0}}}},
        PagingCase{"fromTheLastPageBack", 3, {{'L', 1, {1}}, {'L', 2, {2}}, {'R', 1, {1}}}},
        PagingCase{"backOnTheFirstPage", 3, {{'R', 0, {0}}, {'R', 0, {0}}, {'L', 1, {1}}}},
        PagingCase{"onePage", 1, {{'L', 1, {0}}, {'L', 1, {0}}, {'R', 0, {0}}, {'R', 0, {0}}, {'L', 1, {0}}, {'R', 0, {0}}}},
        PagingCase{"twoPages", 2, {{'L', 1, {1}}, {'L', 2, {1}}, {'R', 0, {0}}, {'L', 1, {1}}, {'R', 0, {0}}}},
        PagingCase{"noPages", 0, {{'L', 0, {}}, {'R', 0, {}}}}),
    caseName);

struct SwipeCase {
  const char* name;
  Vec2 movement;  // from press to release, screen pixels
  char page;      // 'L' next, 'R' previous, '-' none
};

class SwipeDirection : public ::testing::TestWithParam<SwipeCase> {};

// The angle is measured from the horizontal, and the signs sx and sy pick the quarter. For
// example, at(29.9f, 200, -1, 1) is about (-173.4, 99.7), a movement to the left.
Vec2 at(float degrees, float length, float sx, float sy) {
  const float r = glm::radians(degrees);
  return {sx * std::cos(r) * length, sy * std::sin(r) * length};
}

TEST_P(SwipeDirection, onlyMovementsWithin30DegreesOfHorizontalPage) {
  const SwipeCase& c = GetParam();
  Pointer pointer;  // outlives the world
  Pages p(3);
  pointer.attach(p.world());
  p.swiping->SwipeLeft();  // on page 1, so either way can be seen
  const Vec2 from{400, 300};
  // Press, move and release get a frame each, so that the component meets them as separate states.
  pointer.press(from);
  p.driver.runFrames(1);
  pointer.moveTo(from + c.movement);
  p.driver.runFrames(1);
  pointer.release();
  p.driver.runFrames(1);
  const int expected = c.page == 'L' ? 2 : c.page == 'R' ? 0 : 1;
  EXPECT_EQ(p.swiping->i, expected);
  EXPECT_THAT(p.shown(), ElementsAreArray({expected}));
  // Both ends of the movement are recorded even when it pages nothing, as these checks run for the
  // '-' cases as well.
  EXPECT_EQ(p.swiping->firstPressPos, from);
  EXPECT_EQ(p.swiping->secondPressPos, from + c.movement);
}

// A movement of (0, 0) has no direction and must not page. The hundredth of a pixel survives being
// added to 400, where neighbouring floats lie about 0.00003 apart.
INSTANTIATE_TEST_SUITE_P(
    Angles, SwipeDirection,
    ::testing::Values(SwipeCase{"left", {-200, 0}, 'L'}, SwipeCase{"right", {200, 0}, 'R'},
                      SwipeCase{"leftAndUpJustUnder30Degrees", at(29.9f, 200, -1, 1), 'L'},
                      SwipeCase{"leftAndUpJustOver30Degrees", at(30.1f, 200, -1, 1), '-'},
                      SwipeCase{"leftAndDownJustUnder30Degrees", at(29.9f, 200, -1, -1), 'L'},
                      SwipeCase{"leftAndDownJustOver30Degrees", at(30.1f, 200, -1, -1), '-'},
                      SwipeCase{"rightAndUpJustUnder30Degrees", at(29.9f, 200, 1, 1), 'R'},
                      SwipeCase{"rightAndDownJustOver30Degrees", at(30.1f, 200, 1, -1), '-'},
                      SwipeCase{"at45Degrees", {150, 150}, '-'}, SwipeCase{"at45DegreesLeft", {-150, -150}, '-'},
                      SwipeCase{"upright", {0, 300}, '-'},
                      SwipeCase{"theSamePixel", {0, 0}, '-'},
                      // No minimum length: the smallest movement counts.
                      SwipeCase{"aHundredthOfAPixel", {-0.01f, 0}, 'L'}),
    caseName);

TEST(SwipeDirection, withoutAPointerNothingPages) {
  Pages p(3);
  p.driver.runFrames(3);
  EXPECT_EQ(p.swiping->i, 0);
}

// --- snapping scroll pages

// A scroll view of 400 x 300 over a content of three pages of 300 x 200, 50 apart. The
// scroll view's own steps are off, so that each fixed step shows the snapping alone.
struct ScrollPages : Shell {
  explicit ScrollPages(float speed = 50, int pageCount = 3) : Shell(0.02) {
    SceneObject& root = world().createObject("Canvas");
    root.addComponent<Canvas>().setScreenSize({800, 600});
    root.addComponent<RectTransform>();
    SceneObject& view = root.createChild("Scroll View");
    view.addComponent<RectTransform>().sizeDelta = {400, 300};
    scroll = &view.addComponent<ScrollRect>();
    scroll->vertical = false;
    SceneObject& c = view.createChild("Content");
    content = &c.addComponent<RectTransform>();
    // Three pages of 300 and two gaps of 50 make up the 1000.
    content->sizeDelta = {1000, 200};
    scroll->content = content;
    for (int k = 0; k < pageCount; ++k) {
      auto& page = c.createChild("Page" + std::to_string(k)).addComponent<RectTransform>();
      page.sizeDelta = {300, 200};
      // The pages all start at x 0, so any spacing seen later is the component's work. The y of 10
      // shows whether it leaves the height alone.
      page.anchoredPosition = {0, 10};
    }
    c.setActive(false);
    snap = &c.addComponent<SnapScrolling>();
    snap->panOffset = 50;
    snap->snapSpeed = speed;
    snap->scrollRect = scroll;
    c.setActive(true);
    driver.runFrames(1);  // lays the pages out
    scroll->setEnabled(false);
  }
  // One fixed step from x with the scroll moving at speed.
  void step(float x, float speed, bool dragging) {
    content->anchoredPosition = {x, 0};
    scroll->setVelocity({speed, 0});
    snap->Scrolling(dragging);
    // Set last, so that a false seen after the frame was put there by the frame and not by
    // Scrolling or an earlier step.
    scroll->inertia = true;
    driver.runFrames(1);
  }
  ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
  SnapScrolling* snap = nullptr;
};

TEST(SnapScrolling, laysThePagesOutOneWidthAndTheGapApartAndCentresEach) {
  ScrollPages s;
  ASSERT_EQ(s.snap->panCount, 3);
  ASSERT_EQ(s.snap->instPans.size(), 3u);
  ASSERT_EQ(s.snap->pansPos.size(), 3u);
  // Page width 300 plus gap 50 is 350 per page. pansPos holds the place the content must take to
  // centre a page, the negated page position: -350 brings page 1 to the middle. Entry 0 is (0, 0)
  // even though page 0 sits at y 10.
  const float xs[] = {0, 350, 700};
  for (int k = 0; k < 3; ++k) {
    const auto* page = s.snap->instPans[k]->getComponent<RectTransform>();
    EXPECT_FLOAT_EQ(page->anchoredPosition.x, xs[k]);
    EXPECT_FLOAT_EQ(page->anchoredPosition.y, 10);
  }
  EXPECT_EQ(s.snap->pansPos[0], Vec2(0, 0));
  EXPECT_EQ(s.snap->pansPos[1], Vec2(-350, -10));
  EXPECT_EQ(s.snap->pansPos[2], Vec2(-700, -10));
  EXPECT_EQ(s.snap->first, s.snap->instPans[0]->getComponent<RectTransform>());
}

struct SnapCase {
  const char* name;
  float speed;  // snapSpeed
  float x;      // the content before the step
  float velocity;
  bool dragging;
  int selected;
  float after;  // the content after the step
  bool inertia;
};

class Snapping : public ::testing::TestWithParam<SnapCase> {};

TEST_P(Snapping, releasedSlowScrollEasesToTheNearestPage) {
  const SnapCase& c = GetParam();
  ScrollPages s(c.speed);
  s.step(c.x, c.velocity, c.dragging);
  EXPECT_EQ(s.snap->selectedPanID, c.selected);
  EXPECT_FLOAT_EQ(s.content->anchoredPosition.x, c.after);
  EXPECT_EQ(s.scroll->inertia, c.inertia);
  // The stored position of page 1 has a y of -10, so a y of 0 after snapping shows that x alone is
  // moved.
  if (!c.dragging && c.velocity <= 50 && c.speed > 0) {
    EXPECT_EQ(s.content->anchoredPosition.y, 0);
  }
}

// At -175 the content is 175 from both 0 and -350, and the lower index wins. With speed 25 the
// blend is 25 * 0.02 = 0.5, so -100 goes to -50, 40 to 20 and -800 to -750. The nearest page is
// also picked while dragging or flinging, though nothing moves, and -60 counts as fast just as 60
// does.
INSTANTIATE_TEST_SUITE_P(
    Steps, Snapping,
    ::testing::Values(
        // snapSpeed 50 over a 0.02 s step blends fully; 25 blends half way (smooth step of 0.5).
        SnapCase{"halfWayBetweenPagesTakesTheLowerIndex", 50, -175, 0, false, 0, 0, false},
        SnapCase{"halfWayBetweenTheLastTwo", 50, -525, 0, false, 1, -350, false},
        SnapCase{"nearerToTheSecondPage", 50, -200, 0, false, 1, -350, false},
        SnapCase{"aBlendOfHalf", 25, -100, 0, false, 0, -50, false},
        SnapCase{"beyondTheFirstEnd", 25, 40, 0, false, 0, 20, false},
        SnapCase{"beyondTheLastEnd", 25, -800, 0, false, 2, -750, false},
        SnapCase{"whileDraggingNothingMoves", 50, -200, 0, true, 1, -200, true},
        SnapCase{"aFlingFasterThan50RunsOn", 50, -200, 60, false, 1, -200, true},
        SnapCase{"aFlingTheOtherWay", 50, -200, -60, false, 1, -200, true},
        // At exactly 50 it snaps, and the inertia switch is left as it was.
        SnapCase{"atExactly50ItSnapsAndKeepsInertia", 50, -200, 50, false, 1, -350, true},
        SnapCase{"under50ItSnapsWithoutInertia", 50, -200, 40, false, 1, -350, false},
        SnapCase{"snapSpeedZeroMovesNothing", 0, -200, 0, false, 1, -200, false}),
    caseName);

TEST(SnapScrolling, contentLetGoBetweenPagesComesToRestOnTheNearest) {
  ScrollPages s(10);
  s.scroll->setEnabled(true);
  s.snap->Scrolling(true);
  EXPECT_TRUE(s.scroll->inertia);
  s.content->anchoredPosition = {-500, 0};
  s.snap->Scrolling(false);
  // At speed 10 the blend is 0.2, smoothed to 3 * 0.04 - 2 * 0.008 = 0.104 of the remaining way
  // per step. By snapping alone, the 150 from -500 to -350 shrinks below 0.5 after some 52 steps,
  // well within the 200.
  s.driver.runFrames(200);
  EXPECT_NEAR(s.content->anchoredPosition.x, -350, 0.5f);
  EXPECT_EQ(s.snap->selectedPanID, 1);
}

TEST(SnapScrolling, withoutPagesOrAScrollViewItDoesNothing) {
  ScrollPages s(50, 0);
  EXPECT_EQ(s.snap->panCount, 0);
  s.step(-100, 0, false);
  EXPECT_FLOAT_EQ(s.content->anchoredPosition.x, -100);

  ScrollPages t;
  // The fixture's own pointer still serves step; the component alone loses its scroll view. With
  // it, a speed of 50 would take -100 to 0, so an unchanged x means that the snapping was skipped.
  t.snap->scrollRect = nullptr;
  t.step(-100, 0, false);
  EXPECT_FLOAT_EQ(t.content->anchoredPosition.x, -100);
}

// --- the backdrop and the link label

TEST(OnEnableDisable, theBackdropIsShownExactlyWhileItsObjectIs) {
  Shell s;
  SceneObject& backdrop = s.hidden("SemiTransparentPanel");
  SceneObject& menu = s.hidden("Menu");
  menu.addComponent<OnEnableDisable>().SemiTransparentPanel = &backdrop;
  EXPECT_FALSE(backdrop.activeSelf());
  // No frame runs in the loop, so the backdrop must follow within setActive. The second round
  // shows that it works again after a hide.
  for (bool shown : {true, false, true, false}) {
    menu.setActive(shown);
    EXPECT_EQ(backdrop.activeSelf(), shown);
  }
}

TEST(SetText, putsTheLinkLabelIntoItsWidgetAtStartExactlyAsWritten) {
  Shell s;
  auto& label = s.world().createObject("Link").addComponent<Text>();
  auto& set = s.world().createObject("SetText").addComponent<SetText>();
  set.Link = &label;
  // The expected text is spelled in UTF-8 bytes, so the comparison does not depend on how the
  // source file is encoded; neighbouring literals are joined into one string.
  EXPECT_EQ(set.LinkText,
            "\xD0\x9F\xD0\xBE\xD0\xB4\xD1\x80\xD0\xBE\xD0\xB1\xD0\xBD\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8 "
            "\xD0\xB8\xD1\x89\xD0\xB8 \xD0\xBF\xD0\xBE \xE2\x98\x85 <u><color=yellow>"
            "\xD1\x81\xD1\x81\xD1\x8B\xD0\xBB\xD0\xBA\xD0\xB5</color></u> \xE2\x98\x85");
  EXPECT_TRUE(label.text.empty());
  s.driver.runFrames(1);
  // The copy is made in the first frame, with the tags left in the text.
  EXPECT_EQ(label.text, set.LinkText);
}

}  // namespace
}  // namespace qm::test
