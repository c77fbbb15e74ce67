// What a person meets in the assembled AR scene: typing, turning the window, swiping,
// stepping back with Esc, recording and quitting.
#include "app/ArSceneFixture.h"
#include "capture/RecordButtonCustomized.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  return out;
}

TEST_F(ArSceneUi, theAdminPasswordTakesEveryLetterTypedAndStoresNoStorePicture) {
  enterMainView();
  openAdminLogin();
  ASSERT_TRUE(shown("PasswordPanel"));
  tap("InputPassword");
  typeLetters("banana");
  driver.runFrames(5);
  EXPECT_EQ(object("InputPassword")->getComponent<InputField>()->text(), "banana");
  for (const std::string& f : filesIn(platform.dataFolder)) EXPECT_NE(f.rfind("ARApp_", 0), 0u) << f;
}

TEST_F(ArSceneUi, theStorePictureKeyStillWorksWhenNoFieldHasTheKeyboard) {
  enterMainView();
  pressKey("A", "a");
  driver.runFrames(3);
  int pictures = 0;
  for (const std::string& f : filesIn(platform.dataFolder)) pictures += f.rfind("ARApp_1280x720_", 0) == 0;
  EXPECT_EQ(pictures, 1);
}

TEST_F(ArSceneUi, theMenuButtonOpensTheLeftMenuAfterATurnToPortraitAndBack) {
  enterMainView();
  resize(720, 1280);
  driver.runFrames(5);
  EXPECT_TRUE(shown("MenuButton"));
  resize(1280, 720);
  driver.runFrames(5);
  openLeftMenu();
  EXPECT_NEAR(rectOf("LeftMenu").rect().min.x, 0, 1);
}

TEST_F(ArSceneUi, aTapThatSlipsTwoPixelsTurnsNoInstructionPage) {
  enterMainView();
  tap("HelpButton");  // the instructions slide in from the right
  driver.runFrames(30);
  const Vec2 onPage = rectOf("Page1").rect().center();
  drag(onPage, onPage - Vec2(2, 0), 1);
  EXPECT_TRUE(shown("Page1"));
  // A slipping tap on the camera view, with the instructions closed, neither.
  tap("ClosePanel");
  driver.runFrames(30);
  drag({640, 360}, {638, 360}, 1);
  tap("HelpButton");
  driver.runFrames(30);
  EXPECT_TRUE(shown("Page1"));
  // A real swipe over the pages turns one.
  drag(onPage, onPage - Vec2(150, 0), 6);
  EXPECT_FALSE(shown("Page1"));
  EXPECT_TRUE(shown("Page2"));
}

// Esc closes the topmost thing that is open, and only that.
struct EscapeCase {
  const char* name;
  std::function<void(ArSceneUi&)> open;
  const char* closes;
  const char* staysOpen;  // or nullptr
};

struct EscapeJourney : ArSceneUi, ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeJourney, escClosesTheTopmostOpenPanel) {
  GetParam().open(*this);
  driver.runFrames(30);
  ASSERT_TRUE(shown(GetParam().closes));
  pressKey("Escape");
  driver.runFrames(30);
  EXPECT_FALSE(shown(GetParam().closes));
  if (GetParam().staysOpen) EXPECT_TRUE(shown(GetParam().staysOpen));
  EXPECT_FALSE(shown("QuitConfirmation"));
  EXPECT_FALSE(world.quitRequested());
}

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
  const Vec4 idle = face.color;
  EXPECT_EQ(label.plainText(), "Record");
  tap("RecordButton");
  driver.runFor(3);
  EXPECT_EQ(label.plainText(), "Stop 0:03");
  EXPECT_NE(face.color, idle);
  tap("RecordButton");
  EXPECT_EQ(label.plainText(), "Record");
  EXPECT_EQ(face.color, idle);
  EXPECT_FALSE(world.find<RecordButtonCustomized>()->RecordingStatus);
  EXPECT_TRUE(shown("ShareButton"));  // the finished recording is offered
}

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

}  // namespace
}  // namespace qm::test
