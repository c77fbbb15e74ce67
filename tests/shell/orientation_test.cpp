// Following the screen between portrait and landscape: the watch and its listeners, the
// menu button, icons, fixed orientations, the UI scaler and the spinning object.
#include "ShellFixture.h"

#include "engine/Scene.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "shell/CheckDeviceOrientation.h"
#include "shell/OrientationListener.h"
#include "shell/OrientationWatch.h"
#include "shell/Rotate.h"
#include "shell/RotateIcon.h"
#include "shell/ScreenOrientationLock.h"
#include "shell/TabletCanvasScaler.h"
#include "support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A screen-space canvas carrying the watch, whose announcements are kept.
struct Watched : Shell {
  // The listener goes on in the same step as the watch and before a frame has run, so the very
  // first measurement is kept too. It captures this, so a Watched has to stay where it was built.
  Watched() {
    canvasObject = &world().createObject("Canvas");
    canvas = &canvasObject->addComponent<Canvas>();
    canvas->setScreenSize({800, 600});
    canvasObject->addComponent<RectTransform>();
    watch = &canvasObject->addComponent<OrientationWatch>();
    watch->OnChange.addListener([this](Orientation o) { announced.push_back(o); });
  }
  // The screen turns: the device reports o, and the canvas changes size as it does.
  void turn(ScreenOrientation o) {
    // The report has to be in place before the canvas changes size, because the resize is what
    // makes the watch measure in the next frame.
    device().orientation = o;
    const Vec2 size = canvas->screenSize();
    // Swapping alone would leave a square canvas as it was, and no measurement would follow. With
    // the extra 1 no size maps to itself: 800 by 600 becomes 600 by 801, then 801 by 601.
    canvas->setScreenSize({size.y, size.x + 1});
    driver.runFrames(1);
  }

  SceneObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
  OrientationWatch* watch = nullptr;
  std::vector<Orientation> announced;
};

// One run of device reports and the announcements it should leave. turns needs at least one entry,
// since the test takes front() without looking; announced may be empty, and then current is
// expected to be Unknown.
struct TurnCase {
  const char* name;
  std::vector<ScreenOrientation> turns;  // the first is the first measurement
  std::vector<Orientation> announced;
};

class Announcements : public ::testing::TestWithParam<TurnCase> {};

// The first report is measured by running a frame alone, with no resize. Each later one goes
// through turn(), because after the first measurement the watch needs a new canvas size before it
// looks again.
TEST_P(Announcements, onlyAChangeOfClassIsAnnouncedAndTheFirstMeasurementAlways) {
  const TurnCase& c = GetParam();
  Watched w;
  w.device().orientation = c.turns.front();
  w.driver.runFrames(1);
  // Counting starts at 1 because entry 0 was already used for the first measurement.
  for (std::size_t k = 1; k < c.turns.size(); ++k) w.turn(c.turns[k]);
  EXPECT_THAT(w.announced, ElementsAreArray(c.announced));
  EXPECT_EQ(w.watch->current, c.announced.empty() ? Orientation::Unknown : c.announced.back());
}

using SO = ScreenOrientation;
using O = Orientation;

// Both portrait reports count as one class and both landscape reports as another, so Portrait then
// PortraitUpsideDown leaves one announcement, while Portrait, LandscapeRight, PortraitUpsideDown
// leaves three. An Unknown at the start adds nothing to the list, but an Unknown after Portrait is
// announced as a change.
INSTANTIATE_TEST_SUITE_P(
    Turns, Announcements,
    ::testing::Values(TurnCase{"firstPortrait", {SO::Portrait}, {O::Portrait}},
                      // Announced although current already held Landscape before it.
                      TurnCase{"firstLandscape", {SO::LandscapeLeft}, {O::Landscape}},
                      TurnCase{"portraitUpsideDown", {SO::Portrait, SO::PortraitUpsideDown}, {O::Portrait}},
                      TurnCase{"landscapeLeftToRight", {SO::LandscapeLeft, SO::LandscapeRight}, {O::Landscape}},
                      TurnCase{"turnAndBack", {SO::Portrait, SO::LandscapeRight, SO::PortraitUpsideDown},
                               {O::Portrait, O::Landscape, O::Portrait}},
                      TurnCase{"unknownFirst", {SO::Unknown, SO::Portrait}, {O::Portrait}},
                      TurnCase{"unknownLater", {SO::Portrait, SO::Unknown}, {O::Portrait, O::Unknown}}),
    caseName);

// The device reports Portrait for three frames while the canvas stays 800 by 600, and nothing is
// announced. Resizing it to 600 by 800 is enough for the next frame to pick the report up.
TEST(OrientationWatch, measuresOnlyWhenItsCanvasChangesSize) {
  Watched w;
  w.device().orientation = SO::LandscapeLeft;
  w.driver.runFrames(1);
  w.device().orientation = SO::Portrait;
  w.driver.runFrames(3);
  EXPECT_THAT(w.announced, ElementsAre(O::Landscape));
  w.canvas->setScreenSize({600, 800});
  w.driver.runFrames(1);
  EXPECT_THAT(w.announced, ElementsAre(O::Landscape, O::Portrait));
}

// No orientation is set on the device here, so the class comes from the size. The four sizes give
// portrait, landscape, landscape and portrait. The 900 square stays in the class before it and is
// silent, and one more pixel of height at 900 by 901 is enough to turn it, which leaves three
// announcements.
TEST(OrientationWatch, onTheDesktopFollowsTheWindowAndASquareIsLandscape) {
  Watched w;
  const ScreenSize sizes[] = {{1080, 1920}, {1920, 1080}, {900, 900}, {900, 901}};
  for (ScreenSize size : sizes) {
    // The device's screen and the canvas get the same numbers: the first so that the device
    // reports the new shape, the second so that the watch measures at all.
    w.device().real().setScreenSize(size);
    w.canvas->setScreenSize({static_cast<float>(size.width), static_cast<float>(size.height)});
    w.driver.runFrames(1);
  }
  EXPECT_THAT(w.announced, ElementsAre(O::Portrait, O::Landscape, O::Portrait));
}

// No frame is run, so both the render mode and the anchors must be set while the watch is being
// added. Anchors from (0, 0) to (1, 1) make the nested rectangle fill its parent. The root canvas
// keeps its camera mode, which shows that the watch changes the canvas on its own object and not
// the one above.
TEST(OrientationWatch, setsItsCanvasOverTheScreenAndStretchesANestedOne) {
  Shell s;
  SceneObject& root = s.world().createObject("Canvas");
  root.addComponent<Canvas>().renderMode = RenderMode::ScreenSpaceCamera;
  SceneObject& inner = root.createChild("Watch");
  Canvas& nested = inner.addComponent<Canvas>();
  nested.renderMode = RenderMode::WorldSpace;
  // The rectangle is added before the watch, so that it is there when the watch sets the anchors.
  RectTransform& rect = inner.addComponent<RectTransform>();
  inner.addComponent<OrientationWatch>();
  EXPECT_EQ(nested.renderMode, RenderMode::ScreenSpaceOverlay);
  EXPECT_EQ(rect.anchorMin, Vec2(0, 0));
  EXPECT_EQ(rect.anchorMax, Vec2(1, 1));
  EXPECT_EQ(root.getComponent<Canvas>()->renderMode, RenderMode::ScreenSpaceCamera);
}

// The object made on demand carries no canvas whose size could change, so three frames pass
// without an announcement. current keeps its initial Landscape although the device reports
// Portrait, and code that reads it from such a watch gets that default.
TEST(OrientationWatch, instanceWhenNoneIsLoadedMakesOneRootObjectThatNeverMeasures) {
  Shell s;
  s.device().orientation = SO::Portrait;
  OrientationWatch& made = OrientationWatch::Instance(s.world());
  EXPECT_EQ(made.object().name(), "OrientationWatch");
  EXPECT_EQ(made.object().parent(), nullptr);
  // A second call returns the same watch, and the count of 1 rules out a spare one on another
  // object.
  EXPECT_EQ(&OrientationWatch::Instance(s.world()), &made);
  EXPECT_EQ(s.world().findAll<OrientationWatch>(true).size(), 1u);
  int announcements = 0;
  made.OnChange.addListener([&](Orientation) { ++announcements; });
  s.driver.runFrames(3);
  EXPECT_EQ(announcements, 0);
  EXPECT_EQ(made.current, O::Landscape);
}

// Both scenes bring a watch of their own. The one from the first scene outlives the load and keeps
// the Portrait it measured, and the newcomer gives way, so pointers and listeners held on the
// first stay good.
TEST(OrientationWatch, laterScenesFindTheSameWatchAndASecondOneRemovesItself) {
  Shell s;
  s.world().registerScene("First", [](Scene& scene) {
    SceneObject& c = scene.createObject("Canvas");
    c.addComponent<Canvas>();
    c.addComponent<OrientationWatch>();
  });
  s.world().registerScene("Second", [](Scene& scene) {
    SceneObject& c = scene.createObject("Canvas");
    c.addComponent<Canvas>();
    c.addComponent<OrientationWatch>();
  });
  s.device().orientation = SO::Portrait;
  s.world().loadScene("First");
  s.driver.runFrames(1);
  // The lower-case instance only looks up and makes nothing, so a null here would mean that the
  // scene's own watch had not registered.
  OrientationWatch* first = OrientationWatch::instance(s.world());
  ASSERT_NE(first, nullptr);
  s.world().loadScene("Second");
  // A duplicate is not gone the moment its scene loads; the frames give the pending destruction
  // time to be carried out before the count is taken.
  s.driver.runFrames(2);
  EXPECT_EQ(OrientationWatch::instance(s.world()), first);
  EXPECT_EQ(first->current, O::Portrait);
  EXPECT_EQ(s.world().findAll<OrientationWatch>(true).size(), 1u);
}

// --- listeners

TEST(OrientationListener, madeBeforeTheFirstMeasurementStartsFromLandscapeThenFollows) {
  // A listener takes on the watch's current value as soon as it is added. Before a measurement
  // that value is Landscape, so the portrait panel is hidden and the landscape panel shown without
  // a frame having run.
  Watched w;
  SceneObject& portraitOnly = w.canvasObject->createChild("PortraitPanel");
  w.add<OrientationListener>(portraitOnly, [](OrientationListener& l) { l.trigger = O::Portrait; });
  SceneObject& landscapeOnly = w.canvasObject->createChild("LandscapePanel");
  auto& landscape = w.add<OrientationListener>(landscapeOnly, [](OrientationListener& l) { l.trigger = O::Landscape; });
  EXPECT_EQ(landscape.watch, w.watch);
  EXPECT_TRUE(landscapeOnly.activeSelf());
  EXPECT_FALSE(portraitOnly.activeSelf());

  // This is still the first measurement, so setting the report and running a frame is enough;
  // turn() with its resize is needed only afterwards.
  w.device().orientation = SO::Portrait;
  w.driver.runFrames(1);
  EXPECT_TRUE(portraitOnly.activeSelf());
  EXPECT_FALSE(landscapeOnly.activeSelf());
  // Hidden, it still follows, and shows its object again.
  w.turn(SO::LandscapeLeft);
  EXPECT_FALSE(portraitOnly.activeSelf());
  EXPECT_TRUE(landscapeOnly.activeSelf());
}

// Covers both orders of destruction. A listener that goes first must take its entry out of the
// watch's event, and one that goes second must cope with a watch that no longer exists.
TEST(OrientationListener, withdrawsWhenDestroyedAndOutlivesAWatchThatWentFirst) {
  Watched w;
  SceneObject& panel = w.world().createObject("Panel");
  panel.addComponent<OrientationListener>();
  // The count includes the fixture's own listener, so the test compares with one less than this
  // number and not with zero.
  const std::size_t listening = w.watch->OnChange.listenerCount();
  w.world().destroy(panel);
  w.driver.runFrames(1);
  EXPECT_EQ(w.watch->OnChange.listenerCount(), listening - 1);

  SceneObject& other = w.world().createObject("Other");
  other.addComponent<OrientationListener>();
  // The canvas object takes the watch with it, so the fixture's canvas and watch pointers must not
  // be used from here on.
  w.world().destroy(*w.canvasObject);
  w.driver.runFrames(1);
  w.world().destroy(other);
  w.driver.runFrames(1);
  // Still null at the end: a listener that is being torn down must not call up a new watch just to
  // withdraw from it.
  EXPECT_EQ(OrientationWatch::instance(w.world()), nullptr);
}

// The watch is made while the listener is being added, before a frame runs, so the listener's
// watch pointer can be used straight away.
TEST(OrientationListener, withNoWatchLoadedMakesOne) {
  Shell s;
  SceneObject& panel = s.world().createObject("Panel");
  auto& listener = panel.addComponent<OrientationListener>();
  ASSERT_NE(listener.watch, nullptr);
  EXPECT_EQ(listener.watch, OrientationWatch::instance(s.world()));
  EXPECT_EQ(listener.watch->object().name(), "OrientationWatch");
}

// --- the menu button

struct MenuCheckCase {
  const char* name;
  bool withMenuButton;
  std::vector<ScreenSize> frames;
  std::vector<std::string> lines;
  bool portrait;
  bool menuShown;
  int closeClicks;
};

class MenuButtonByOrientation : public ::testing::TestWithParam<MenuCheckCase> {};

// The button object and the close button live apart from the checking component, which is handed
// pointers to them. Only the end state of the button is compared, while the log and the click
// count cover every turn on the way.
TEST_P(MenuButtonByOrientation, showsInPortraitAndClosesTheMenuOnTurningToLandscape) {
  const MenuCheckCase& c = GetParam();
  Shell s;
  SceneObject& menuButton = s.world().createObject("MenuButton");
  auto& close = s.world().createObject("Close").addComponent<Button>();
  int clicks = 0;
  close.onClick.addListener([&] { ++clicks; });
  close.object().setActive(false);  // a hidden menu: its handlers are raised all the same
  auto& check = s.world().createObject("Check").addComponent<CheckDeviceOrientation>();
  check.MenuButton = c.withMenuButton ? &menuButton : nullptr;
  check.CloseButton = &close;
  for (ScreenSize size : c.frames) {
    s.device().real().setScreenSize(size);
    s.driver.runFrames(1);
  }
  EXPECT_THAT(s.log().lines(), ElementsAreArray(c.lines));
  EXPECT_EQ(check.portrait, c.portrait);
  EXPECT_EQ(menuButton.activeSelf(), c.menuShown);
  EXPECT_EQ(clicks, c.closeClicks);
}

// The log gives the height first, and the spacing has to match exactly. Portrait needs a height
// greater than the width, so 800 by 800 counts as landscape. Starting in landscape is no change:
// nothing is logged and the button stays visible. Without a menu button the turns are still
// logged, but the close button is not clicked. Going back and forth twice reaches landscape twice,
// hence 2 clicks.
INSTANTIATE_TEST_SUITE_P(
    Screens, MenuButtonByOrientation,
    ::testing::Values(MenuCheckCase{"upright1080By1920", true, {{1080, 1920}}, {"PORTRAIT: 1920  >  1080"}, true, true, 0},
                      MenuCheckCase{"startingInLandscapeChangesNothing", true, {{1920, 1080}, {1920, 1080}}, {}, false, true, 0},
                      MenuCheckCase{"aSquareIsLandscape",
                                    true,
                                    {{1080, 1920}, {1080, 1920}, {800, 800}},
                                    {"PORTRAIT: 1920  >  1080", "LANDSCAPE: 800  < 800"},
                                    false,
                                    false,
                                    1},
                      MenuCheckCase{"withoutAMenuButton",
                                    false,
                                    {{1080, 1920}, {1920, 1080}},
                                    {"PORTRAIT: 1920  >  1080", "LANDSCAPE: 1080  < 1920"},
                                    false,
                                    true,
                                    0},
                      MenuCheckCase{"backAndForth",
                                    true,
                                    {{600, 800}, {800, 600}, {600, 800}, {800, 600}},
                                    {"PORTRAIT: 800  >  600", "LANDSCAPE: 600  < 800", "PORTRAIT: 800  >  600",
                                     "LANDSCAPE: 600  < 800"},
                                    false,
                                    false,
                                    2}),
    caseName);

// --- icons

struct IconCase {
  const char* name;
  DeviceOrientation held;
  std::optional<Vec3> turnedTo;  // world Euler angles; nothing: left as it was
};

class Icon : public ::testing::TestWithParam<IconCase> {};

// A quaternion and its negative stand for the same rotation, so the sign of the dot product is
// dropped. For unit quaternions the dot is the cosine of half the angle between them, and the 1e-5
// tolerance lets through a difference of about half a degree.
void expectSameRotation(Quat a, Quat b) { EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f); }

TEST_P(Icon, turnsUprightInPortraitAndToItsLandscapeAngleInLandscapeLeftOnly) {
  const IconCase& c = GetParam();
  Shell s;
  SceneObject& parent = s.world().createObject("Toolbar");
  // The tilted parent tells world angles from local ones: if the icon's angle were set locally,
  // landscape left would end at -60 in the world and not at -90.
  parent.transform().setLocalEulerAngles({0, 0, 30});
  SceneObject& icon = parent.createChild("Icon");
  // All three angles differ from zero, so a partial change would show in the holds that must leave
  // the icon alone.
  const Quat before = eulerToRotation({10, 20, 30});
  icon.transform().setRotation(before);
  auto& rotate = icon.addComponent<RotateIcon>();
  rotate.LandscapeEulerRoation = {0, 0, -90};
  s.device().heldOrientation = c.held;
  s.driver.runFrames(1);
  expectSameRotation(icon.transform().rotation(), c.turnedTo ? eulerToRotation(*c.turnedTo) : before);
}

// Only two of the seven holds turn the icon. In the others it keeps whatever rotation it had, so
// laying a device flat does not move it.
INSTANTIATE_TEST_SUITE_P(
    Holds, Icon,
    ::testing::Values(IconCase{"portrait", DeviceOrientation::Portrait, Vec3(0, 0, 0)},
                      IconCase{"landscapeLeft", DeviceOrientation::LandscapeLeft, Vec3(0, 0, -90)},
                      IconCase{"portraitUpsideDown", DeviceOrientation::PortraitUpsideDown, std::nullopt},
                      IconCase{"landscapeRight", DeviceOrientation::LandscapeRight, std::nullopt},
                      IconCase{"faceUp", DeviceOrientation::FaceUp, std::nullopt},
                      IconCase{"faceDown", DeviceOrientation::FaceDown, std::nullopt},
                      IconCase{"unknown", DeviceOrientation::Unknown, std::nullopt}),
    caseName);

// --- fixed orientations

TEST(ScreenOrientationLock, eachFixesItsOrientationAtStart) {
  // Adding the component asks for nothing yet; the request is made in the first frame. The second
  // lock then replaces the first one's choice, and the first does not claim it back in that frame.
  Shell s;
  s.world().createObject("Portrait").addComponent<ScreenOrientationPortrait>();
  EXPECT_EQ(s.device().orientation, std::nullopt);
  s.driver.runFrames(1);
  EXPECT_EQ(s.device().orientation, SO::Portrait);
  s.world().createObject("Landscape").addComponent<ScreenOrientationLandscapeLeft>();
  s.driver.runFrames(1);
  EXPECT_EQ(s.device().orientation, SO::LandscapeLeft);
}

// The handler here only records the request and does not resize anything. The device therefore
// goes on reporting LandscapeLeft from its 1920 by 1080 size, even after Portrait was asked for.
TEST(ScreenOrientationLock, theDesktopAsksTheWindowAndKeepsFollowingItsSize) {
  DebugLog log;
  DesktopDevice desktop(log);
  std::vector<ScreenOrientation> asked;
  desktop.setOrientationHandler([&](ScreenOrientation o) { asked.push_back(o); });
  desktop.setScreenSize({1920, 1080});
  desktop.setScreenOrientation(SO::Portrait);
  EXPECT_THAT(asked, ElementsAre(SO::Portrait));
  EXPECT_EQ(desktop.screenOrientation(), SO::LandscapeLeft);
}

// --- the UI scaler

TEST(TabletCanvasScaler, fitsTheWidthWhenEnabledAndBlendsBothInVideoMode) {
  Shell s;
  s.device().real().setScreenSize({1536, 2048});
  SceneObject& canvas = s.world().createObject("Canvas");
  auto& scaler = canvas.addComponent<CanvasScaler>();
  // Starting from 1 makes the 0 expected below proof that enabling wrote the value, since a scaler
  // left alone would still hold 1.
  scaler.matchWidthOrHeight = 1;
  auto& tablet = canvas.addComponent<TabletCanvasScaler>();
  EXPECT_EQ(tablet.CanvasScaler, &scaler);
  EXPECT_EQ(scaler.matchWidthOrHeight, 0);
  EXPECT_EQ(tablet.width, 1536);
  EXPECT_EQ(tablet.height, 2048);

  // Passing true selects the video mode, where width and height weigh the same at 0.5.
  tablet.RecheckResolutionSettings(true);
  EXPECT_EQ(scaler.matchWidthOrHeight, 0.5f);
  s.device().real().setScreenSize({2048, 1536});
  // Switching the component off and on reads the screen again and drops the video blend. The match
  // goes back to 0 for the wide screen too, so it does not depend on the orientation.
  tablet.setEnabled(false);
  tablet.setEnabled(true);
  EXPECT_EQ(scaler.matchWidthOrHeight, 0);
  EXPECT_EQ(tablet.width, 2048);
  EXPECT_EQ(tablet.height, 1536);
}

// A missing scaler is reported with the object's name and the call still returns. The log is
// searched for that one line, so other messages do not matter.
TEST(TabletCanvasScaler, withoutAScalerOnItsObjectSaysSo) {
  Shell s;
  s.world().createObject("Canvas").addComponent<TabletCanvasScaler>().RecheckResolutionSettings(true);
  EXPECT_TRUE(s.log().contains("TabletCanvasScaler: there is no canvas scaler on 'Canvas'"));
}

// --- spinning

TEST(Rotate, spinsAHundredDegreesASecondAboutTheVerticalFromWhereItStood) {
  // A frame lasts 0.1 s, so each one adds 10 degrees. From 30, one frame gives 40 and nine more
  // give 130.
  Shell s(0.1);
  SceneObject& o = s.world().createObject("Logo");
  o.transform().setEulerAngles({0, 30, 0});
  auto& spin = o.addComponent<Rotate>();
  s.driver.runFrames(1);
  EXPECT_NEAR(spin.angle.y, 40, 1e-3f);
  s.driver.runFrames(9);
  EXPECT_NEAR(spin.angle.y, 130, 1e-3f);
  expectSameRotation(o.transform().rotation(), eulerToRotation({0, 130, 0}));
  s.driver.runFrames(30);  // 430 degrees: one turn and 70
  // The stored angle wraps at a full turn while the rotation is compared with the unwrapped 430.
  // Those two quaternions have opposite signs, which is why the comparison ignores the sign.
  EXPECT_NEAR(spin.angle.y, 70, 1e-3f);
  expectSameRotation(o.transform().rotation(), eulerToRotation({0, 430, 0}));
}

}  // namespace
}  // namespace qm::test
