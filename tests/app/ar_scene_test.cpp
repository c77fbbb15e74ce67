// The AR scene as the app builds it: its controls reach the operations they are bound to.
#include "app/ArSceneFixture.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST_F(ArSceneUi, theTutorialShowsAtTheFirstLaunchUntilSkipped) {
  ASSERT_TRUE(object("TutorialPanel")->activeSelf());
  tap("SkipButton");
  EXPECT_FALSE(object("TutorialPanel")->activeSelf());
  EXPECT_TRUE(object("MainPanel")->activeSelf());
  tap("StartButton");
  EXPECT_FALSE(object("MainPanel")->activeSelf());
}

TEST_F(ArSceneUi, theMenuSlidesInFromTheLeftAndTheBackdropClosesIt) {
  tap("SkipButton");
  tap("StartButton");
  tap("MenuButton");
  driver.runFrames(30);
  const Rect menu = object("LeftMenu")->getComponent<RectTransform>()->rect();
  EXPECT_NEAR(menu.min.x, 0, 1);
  tap("ClosePanel");
  driver.runFrames(30);
  EXPECT_LT(object("LeftMenu")->getComponent<RectTransform>()->rect().max().x, 0);
}

TEST_F(ArSceneUi, theCategoriesButtonOpensTheListAndAnEntryItsDetails) {
  tap("SkipButton");
  tap("StartButton");  // generates the entries
  driver.runFrames(20);
  tap("CategoriesButton");
  EXPECT_TRUE(object("CategorySelectionPanel")->activeSelf());
  tap("1");
  EXPECT_TRUE(object("CategoryDetails")->activeSelf());
  EXPECT_FALSE(object("CategorySelectionPanel")->activeSelf());
  tap("BackToCategories");
  EXPECT_TRUE(object("CategorySelectionPanel")->activeSelf());
}


TEST_F(ArSceneUi, theTutorialPagesFollowADragAndSettleOnTheNearestPage) {
  SceneObject* view = object("TutorialPages");
  const Vec2 at = view->getComponent<RectTransform>()->rect().center();
  pointer.press(at);
  driver.runFrames(1);
  // Four fifths of a page (and its gap) to the left, in screen pixels at this scale.
  const float scale = view->getComponent<RectTransform>()->canvasScale();
  for (int i = 1; i <= 8; ++i) {
    pointer.moveTo(at - Vec2(0.8f * 1300 * scale * i / 8, 0));
    driver.runFrames(1);
  }
  driver.runFrames(10);  // held still: no fling
  pointer.release();
  driver.runFrames(120);
  EXPECT_NEAR(object("Pages")->getComponent<RectTransform>()->anchoredPosition.x, -1300, 5);
}

}  // namespace
}  // namespace qm::test
