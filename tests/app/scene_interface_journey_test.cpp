// What a person meets in the assembled AR scene: typing, turning the window, swiping,
// stepping back with Esc, recording and quitting.
#include "app/ArSceneFixture.h"
#include "app/ScreenReadability.h"
#include "app/scenes/SceneUi.h"
#include "capture/RecordButtonCustomized.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Returns bare file names from the folder and all folders below it. Their order is up to the file
// system, so the tests count or match names and do not rely on positions.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  return out;
}

// The word is chosen for its three letters a: the A key stores a store picture when no field has
// the keyboard, as the next test shows, so each of them could set off the shortcut.
TEST_F(ArSceneUi, theAdminPasswordTakesEveryLetterTypedAndStoresNoStorePicture) {
  enterMainView();
  openAdminLogin();
  ASSERT_TRUE(shown("PasswordPanel"));
  tap("InputPassword");
  typeLetters("banana");
  driver.runFrames(5);
  EXPECT_EQ(object("InputPassword")->getComponent<InputField>()->text(), "banana");
  // Searching backwards from position 0 can match only at the very start, so this reads as "does
  // not begin with ARApp_".
  for (const std::string& f : filesIn(platform.dataFolder)) EXPECT_NE(f.rfind("ARApp_", 0), 0u) << f;
}

TEST_F(ArSceneUi, theStorePictureKeyStillWorksWhenNoFieldHasTheKeyboard) {
  enterMainView();
  pressKey("A", "a");
  driver.runFrames(3);
  int pictures = 0;
  // The comparison adds 1 for a match and 0 otherwise. The name carries the screen size, and one
  // key press must make exactly one picture.
  for (const std::string& f : filesIn(platform.dataFolder)) pictures += f.rfind("ARApp_1280x720_", 0) == 0;
  EXPECT_EQ(pictures, 1);
}

// A platform that cannot encode the screen's frames offers no Record button, whose timer
// would otherwise run over nothing; the Photo button stays.
struct ArSceneWithoutEncoder : ArSceneUi {
  // The base part is already constructed when this runs, so the flag can only affect what the base
  // does later, such as in SetUp.
  ArSceneWithoutEncoder() { withEncoder = false; }
};

TEST_F(ArSceneUi, offersTheRecordButtonWhereTheScreenCanBeRecorded) {
  EXPECT_TRUE(shown("RecordButton"));
  EXPECT_TRUE(shown("SnapshotButton"));
}

TEST_F(ArSceneWithoutEncoder, offersNoRecordButtonWhereNothingEncodesTheScreen) {
  EXPECT_FALSE(shown("RecordButton"));
  EXPECT_TRUE(shown("SnapshotButton"));
  // Runs on for 30 frames, so that a button switched on late would be noticed too.
  driver.runFrames(30);
  EXPECT_FALSE(shown("RecordButton"));
}

TEST_F(ArSceneUi, theMenuButtonOpensTheLeftMenuAfterATurnToPortraitAndBack) {
  enterMainView();
  resize(720, 1280);
  driver.runFrames(5);
  EXPECT_TRUE(shown("MenuButton"));
  resize(1280, 720);
  driver.runFrames(5);
  openLeftMenu();
  // The menu's left edge has to rest on the left edge of the window, which shows that it slid in
  // fully and did not keep a position from the portrait layout.
  EXPECT_NEAR(rectOf("LeftMenu").rect().min.x, 0, 1);
}

TEST_F(ArSceneUi, aTapThatSlipsTwoPixelsTurnsNoInstructionPage) {
  enterMainView();
  tap("HelpButton");  // the instructions slide in from the right
  driver.runFrames(30);
  // Measured once the slide has ended, and used again for the swipe at the end, when the reopened
  // page is back in the same place.
  const Vec2 onPage = rectOf("Page1").rect().center();
  drag(onPage, onPage - Vec2(2, 0), 1);
  EXPECT_TRUE(shown("Page1"));
  // A slipping tap on the camera view, with the instructions closed, neither.
  tap("ClosePanel");
  driver.runFrames(30);
  // With the panel closed, a slip must not turn a page unseen either, which would show as another
  // page when it opens again.
  drag({640, 360}, {638, 360}, 1);
  tap("HelpButton");
  driver.runFrames(30);
  EXPECT_TRUE(shown("Page1"));
  // A real swipe over the pages turns one.
  drag(onPage, onPage - Vec2(150, 0), 6);
  // The swipe covers 150 pixels in six frames, against 2 pixels in one for the slips, so the limit
  // for turning a page lies between them.
  EXPECT_FALSE(shown("Page1"));
  EXPECT_TRUE(shown("Page2"));
}

// Esc closes the topmost thing that is open, and only that.
struct EscapeCase {
  const char* name;
  // Brings the fresh scene to the state in which Esc is pressed, using the fixture's own helpers.
  std::function<void(ArSceneUi&)> open;
  const char* closes;
  // What must still be on show after Esc, which proves that one key press did not close two
  // things.
  const char* staysOpen;  // or nullptr
};

// GoogleTest finds this by its argument type and prints the name; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

struct EscapeJourney : ArSceneUi, ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeJourney, escClosesTheTopmostOpenPanel) {
  GetParam().open(*this);
  // Panels may still be sliding, so 30 frames pass before the key and again after it.
  driver.runFrames(30);
  ASSERT_TRUE(shown(GetParam().closes));
  pressKey("Escape");
  driver.runFrames(30);
  EXPECT_FALSE(shown(GetParam().closes));
  if (GetParam().staysOpen) {
    EXPECT_TRUE(shown(GetParam().staysOpen));
  }
  // The key has to be used up by the panel. If it went on to the main view as well, the quit
  // question would open.
  EXPECT_FALSE(shown("QuitConfirmation"));
  EXPECT_FALSE(world.quitRequested());
}

// The tutorial case opens nothing, because the scene starts with the tutorial on show and the
// start panel beneath it.
INSTANTIATE_TEST_SUITE_P(
    ArScene, EscapeJourney,
    ::testing::Values(
        EscapeCase{"tutorial", [](ArSceneUi&) {}, "TutorialPanel", "MainPanel"},
        EscapeCase{"categoryList", [](ArSceneUi& t) { t.enterMainView(), t.tap("CategoriesButton"); },
                   "CategorySelectionPanel", nullptr},
        EscapeCase{"categoryDetails",
                   [](ArSceneUi& t) { t.enterMainView(), t.tap("CategoriesButton"), t.tap("1"); },
                   "CategoryDetails", nullptr},
        EscapeCase{"leftMenu", [](ArSceneUi& t) { t.enterMainView(), t.openLeftMenu(); }, "ClosePanel", nullptr},
        EscapeCase{"passwordOverTheMainView", [](ArSceneUi& t) { t.enterMainView(), t.openAdminLogin(); },
                   "PasswordPanel", nullptr}),
    caseName);

// Goes through the ways out of the question in turn: Esc again, the stay button, and at last the
// quit button, which alone may request the end.
TEST_F(ArSceneUi, escInTheMainViewAsksBeforeQuittingAndEscAgainTakesTheQuestionBack) {
  enterMainView();
  pressKey("Escape");
  EXPECT_TRUE(shown("QuitConfirmation"));
  pressKey("Escape");
  EXPECT_FALSE(shown("QuitConfirmation"));
  EXPECT_FALSE(world.quitRequested());
  pressKey("Escape");
  tap("StayButton");
  EXPECT_FALSE(shown("QuitConfirmation"));
  pressKey("Escape");
  tapIn("QuitConfirmation", "Button");
  EXPECT_TRUE(world.quitRequested());
}

TEST_F(ArSceneUi, whileRecordingTheButtonSaysStopWithTheTimeInItsOwnColourAndATapStopsIt) {
  enterMainView();
  const Text& label = *object("RecordButton")->findChild("Label")->getComponent<Text>();
  const Image& face = *object("RecordButton")->getComponent<Image>();
  // A copy, since face refers to the live button and its colour changes during the recording.
  const Vec4 idle = face.color;
  EXPECT_EQ(label.plainText(), "Record");
  tap("RecordButton");
  driver.runFor(3);
  // Three seconds of running time show as 0:03; the plain text leaves out any markup in the label.
  EXPECT_EQ(label.plainText(), "Stop 0:03");
  EXPECT_NE(face.color, idle);
  tap("RecordButton");
  EXPECT_EQ(label.plainText(), "Record");
  EXPECT_EQ(face.color, idle);
  EXPECT_FALSE(world.find<RecordButtonCustomized>()->RecordingStatus);
  EXPECT_TRUE(shown("ShareButton"));  // the finished recording is offered
}

// The recording runs for a second before quitting, and by the time the quit is requested it must
// be stopped and stored as a single MP4.
TEST_F(ArSceneUi, quittingWhileRecordingFinishesAndKeepsTheRecordingFirst) {
  enterMainView();
  tap("RecordButton");
  driver.runFor(1);
  pressKey("Escape");
  tapIn("QuitConfirmation", "Button");
  EXPECT_TRUE(world.quitRequested());
  EXPECT_FALSE(world.find<RecordButtonCustomized>()->RecordingStatus);
  int videos = 0;
  for (const std::string& f : filesIn(platform.dataFolder)) videos += fs::path(f).extension() == ".mp4";
  EXPECT_EQ(videos, 1);
}

TEST_F(ArSceneUi, aLongFastSwipeTurnsOneTutorialPageAndTheDotsFollow) {
  // The dot of the current page is told from the others by its colour alone.
  const auto lit = [this](const char* dot) { return object(dot)->getComponent<Image>()->color == ui::kAccentColour; };
  SceneObject* view = object("TutorialPages");
  const Vec2 at = view->getComponent<RectTransform>()->rect().center();
  // A page is 1300 layout units wide, while a drag is given in screen pixels, so the canvas scale
  // converts one into the other. The positions checked below are in layout units again and need no
  // scale.
  const float page = 1300 * view->getComponent<RectTransform>()->canvasScale();
  // Two and a half pages in four frames, let go while moving.
  drag(at, at - Vec2(2.5f * page, 0), 4);
  driver.runFrames(120);
  // The drag covers 3250 units, yet the pages may move by 1300 only: to -1300 after the first
  // swipe, to -2600 after the second, and back to -1300 after the one the other way.
  EXPECT_NEAR(rectOf("Pages").anchoredPosition.x, -1300, 5);
  EXPECT_FALSE(lit("PageDot1"));
  EXPECT_TRUE(lit("PageDot2"));
  drag(at, at - Vec2(2.5f * page, 0), 4);
  driver.runFrames(120);
  EXPECT_NEAR(rectOf("Pages").anchoredPosition.x, -2600, 5);
  EXPECT_TRUE(lit("PageDot3"));
  drag(at, at + Vec2(2.5f * page, 0), 4);
  driver.runFrames(120);
  EXPECT_NEAR(rectOf("Pages").anchoredPosition.x, -1300, 5);
}

// The taps go to the places of the two buttons on the screen, where the start panel lies on top
// and has to take them.
TEST_F(ArSceneUi, theStartPanelTakesTheTapsOnPhotoAndRecordBeneathIt) {
  tap("SkipButton");
  ASSERT_TRUE(shown("MainPanel"));
  tapAt(rectOf("SnapshotButton").rect().center());
  tapAt(rectOf("RecordButton").rect().center());
  driver.runFrames(5);
  EXPECT_FALSE(world.find<RecordButtonCustomized>()->RecordingStatus);
  EXPECT_FALSE(shown("ShareButton"));  // no snapshot was taken
  EXPECT_TRUE(shown("MainPanel"));
}

TEST_F(ArSceneUi, theAdminEntriesTakeTheNextFreePlacesInTheMenu) {
  // A low window leaves the menu little height, which is where the added entry could run into the
  // text below it.
  resize(1280, 600);
  enterMainView();
  logInAsAdmin();
  driver.runFor(2);
  openLeftMenu();
  ASSERT_TRUE(shown("UploadEntry"));
  const Rect upload = rectOf("UploadEntry").rect();
  // The gap between the quit and upload entries has to equal the one between restart and quit, so
  // the new entry continues the same spacing.
  EXPECT_NEAR(rectOf("QuitEntry").rect().min.y - upload.max().y, rectOf("RestartEntry").rect().min.y -
              rectOf("QuitEntry").rect().max().y, 1);
  EXPECT_GT(upload.min.y, rectOf("LinkText").rect().max().y);
}

// Every text on the screen, at each stop of a walk through the interface, reads clearly:
// nothing cuts through it or shows through a panel over it, and it stands at 4.5:1 or more
// against what is behind it.
struct ScreenStop {
  const char* name;
  std::function<void(ArSceneUi&)> reach;
  // A stop that names no window uses the landscape size; a third value in the list replaces it.
  Vec2 window{1280, 720};
};

void PrintTo(const ScreenStop& s, std::ostream* os) { *os << s.name; }

struct ReadableScreens : ArSceneUi, ::testing::WithParamInterface<ScreenStop> {};

TEST_P(ReadableScreens, everyTextOnTheScreenReadsClearly) {
  // The window gets its size before the walk starts, so every panel opens in the layout under
  // test.
  resize(int(GetParam().window.x), int(GetParam().window.y));
  GetParam().reach(*this);
  driver.runFrames(30);
  // Matching against an empty list makes a failure print the texts that cannot be read, not just
  // their number.
  EXPECT_THAT(unreadableTexts(world, GetParam().window), ::testing::IsEmpty());
}

// Each stop starts from a fresh scene and walks all the way to its screen, so the stops do not
// depend on each other or on their order.
INSTANTIATE_TEST_SUITE_P(
    ArScene, ReadableScreens,
    ::testing::Values(
        ScreenStop{"tutorial", [](ArSceneUi&) {}},
        ScreenStop{"startPanel", [](ArSceneUi& t) { t.tap("SkipButton"); }},
        ScreenStop{"mainView", [](ArSceneUi& t) { t.enterMainView(); }},
        ScreenStop{"categoryList", [](ArSceneUi& t) { t.enterMainView(), t.tap("CategoriesButton"); }},
        ScreenStop{"categoryDetails", [](ArSceneUi& t) { t.enterMainView(), t.tap("CategoriesButton"), t.tap("1"); }},
        ScreenStop{"leftMenu", [](ArSceneUi& t) { t.enterMainView(), t.openLeftMenu(); }},
        ScreenStop{"instructions", [](ArSceneUi& t) { t.enterMainView(), t.tap("HelpButton"); }},
        ScreenStop{"adminLoggedIn", [](ArSceneUi& t) { t.enterMainView(), t.logInAsAdmin(); }},
        ScreenStop{"adminMenuInAShortWindow",
                   [](ArSceneUi& t) {
                     t.enterMainView(), t.logInAsAdmin(), t.driver.runFor(2), t.openLeftMenu();
                   },
                   {1280, 600}},
        ScreenStop{"takeThePicture",
                   [](ArSceneUi& t) {
                     t.enterMainView(), t.logInAsAdmin(), t.driver.runFor(2), t.openLeftMenu(), t.tap("UploadEntry");
                   }},
        ScreenStop{"recording", [](ArSceneUi& t) { t.enterMainView(), t.tap("RecordButton"), t.driver.runFor(2); }},
        ScreenStop{"quitQuestion", [](ArSceneUi& t) { t.enterMainView(), t.pressKey("Escape"); }},
        ScreenStop{"portraitMainView", [](ArSceneUi& t) { t.enterMainView(); }, {720, 1280}}),
    caseName);

}  // namespace
}  // namespace qm::test
