// The hidden admin menu: taps within one free-running window reveal the entries, and the
// administrator password unlocks the upload entry.
#include "ShellFixture.h"

#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "shell/AdminPassword.h"
#include "shell/CheckPassword.h"
#include "shell/ManageTaps.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// Frames of 1/64 s: every frame time is exact, so a tap can fall just before or just after
// a window boundary.
constexpr double kFrame = 1.0 / 64.0;

struct TapScene : Shell {
  TapScene() : Shell(kFrame) {
    for (const char* name : {"AdminLogin", "Settings"}) entries.push_back(&hidden(name));
    taps = &world().createObject("TapTarget").addComponent<ManageTaps>();
    taps->MenuOptions = entries;
  }
  // A tap after the frame at that time, as a button pressed in it would give.
  void tapAt(double seconds) {
    while (world().time().time + kFrame / 2 < seconds) driver.runFrames(1);
    taps->TriggerTap();
  }
  bool revealed() const { return entries[0]->activeSelf() && entries[1]->activeSelf(); }

  std::vector<SceneObject*> entries;
  ManageTaps* taps = nullptr;
};

struct TapCase {
  const char* name;
  std::vector<double> taps;  // seconds since the scene started
  bool revealed;
  int counted;  // CurrentTapAmount after the last tap
};

class TapWindows : public ::testing::TestWithParam<TapCase> {};

TEST_P(TapWindows, fiveTapsRevealTheEntriesOnlyWithinOneWindow) {
  const TapCase& c = GetParam();
  TapScene s;
  for (double t : c.taps) s.tapAt(t);
  EXPECT_EQ(s.revealed(), c.revealed);
  EXPECT_EQ(s.taps->CurrentTapAmount, c.counted);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, TapWindows,
    ::testing::Values(TapCase{"fiveInTheFirstWindow", {0.1, 0.5, 0.9, 1.3, 1.7}, true, 0},
                      TapCase{"fiveInTheSecondWindow", {2.1, 2.5, 2.9, 3.3, 3.7}, true, 0},
                      TapCase{"four", {0.1, 0.5, 0.9, 1.3}, false, 4},
                      // Within one second, but two before the 2-second mark and three after.
                      TapCase{"acrossAWindowBoundary", {1.9, 1.95, 2.0, 2.05, 2.1}, false, 3},
                      TapCase{"theLastJustBeforeTheBoundary", {1.2, 1.4, 1.6, 1.8, 2.0 - kFrame}, true, 0},
                      TapCase{"theLastJustOnTheBoundary", {1.2, 1.4, 1.6, 1.8, 2.0}, false, 1}),
    caseName);

TEST(TapWindows, aSixthTapRightAfterARevealStartsANewSeries) {
  TapScene s;
  for (double t : {0.1, 0.2, 0.3, 0.4, 0.5}) s.tapAt(t);
  ASSERT_TRUE(s.revealed());
  EXPECT_FLOAT_EQ(s.taps->CurrentTime, 0.5f);  // a reveal does not restart the window
  for (SceneObject* e : s.entries) e->setActive(false);

  s.tapAt(0.6);
  EXPECT_EQ(s.taps->CurrentTapAmount, 1);
  EXPECT_FALSE(s.revealed());
  for (double t : {0.7, 0.8, 0.9, 1.0}) s.tapAt(t);
  EXPECT_TRUE(s.revealed());
}

// --- the password

// Made once: a hash at the interactive cost takes a noticeable fraction of a second.
const std::string& adminHash() {
  static const std::string hash = makeAdminPasswordHash("correct horse").value();
  return hash;
}

struct LoginScene : Shell {
  explicit LoginScene(std::string setting = adminHash()) : Shell(kFrame) {
    upload = &hidden("UploadMenuOption");
    login = &world().createObject("AdminLoginMenuOption");
    panel = &world().createObject("PasswordPanel");
    message = &panel->createChild("Message").addComponent<Text>();
    field = &panel->createChild("Password").addComponent<InputField>();
    field->contentType = ContentType::Password;
    // Outside the panel: on an object the panel hides, the second closing routine would
    // end with the first.
    check = &add<CheckPassword>("AdminMenu", [&](CheckPassword& c) {
      c.UploadMenuOption = upload;
      c.AdminLoginMenuOption = login;
      c.PasswordPanel = panel;
      c.InformationalMessage = message;
      c.InputPassword = field;
      c.password = std::move(setting);
    });
    driver.runFrames(1);
  }
  void attempt(const std::string& typed) {
    field->type(typed);
    check->Password();
  }

  SceneObject* upload = nullptr;
  SceneObject* login = nullptr;
  SceneObject* panel = nullptr;
  Text* message = nullptr;
  InputField* field = nullptr;
  CheckPassword* check = nullptr;
};

const char* const kEmpty = "<color=orange>Password field is empty.</color>";
const char* const kWrong = "<color=red>Wrong password. Try again.</color>";
const char* const kRight = "<color=green>You have logged in as Admin!</color>";

struct LoginCase {
  const char* name;
  std::string setting;  // the password setting; "hash" for the hash of "correct horse"
  std::string typed;
  const char* message;
  bool loggedIn;
};

class Login : public ::testing::TestWithParam<LoginCase> {};

TEST_P(Login, eachAttemptIsReportedAndOnlyTheRightPasswordSwapsTheEntries) {
  const LoginCase& c = GetParam();
  LoginScene s(c.setting == "hash" ? adminHash() : c.setting);
  s.attempt(c.typed);
  EXPECT_EQ(s.message->text, c.message);
  EXPECT_EQ(s.upload->activeSelf(), c.loggedIn);
  EXPECT_EQ(s.login->activeSelf(), !c.loggedIn);
  EXPECT_EQ(s.field->text(), "");
  s.driver.runFor(3);
  EXPECT_EQ(s.panel->activeSelf(), !c.loggedIn);
  EXPECT_EQ(s.message->text, c.message);  // it stays until the next attempt
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, Login,
    ::testing::Values(LoginCase{"empty", "hash", "", kEmpty, false},
                      LoginCase{"wrong", "hash", "correct horse!", kWrong, false},
                      LoginCase{"wrongByCase", "hash", "Correct horse", kWrong, false},
                      LoginCase{"right", "hash", "correct horse", kRight, true},
                      LoginCase{"noSettingRefusesEverything", "", "correct horse", kWrong, false},
                      // A setting that holds the password itself is no hash: typing it fails.
                      LoginCase{"aPlainTextSettingIsRefused", "correct horse", "correct horse", kWrong, false}),
    caseName);

TEST(Login, anUnusableSettingIsReportedOnceAtStart) {
  LoginScene none("");
  EXPECT_TRUE(none.log().contains(
      "CheckPassword: no administrator password hash is set; every password will be refused"));
  LoginScene plain("correct horse");
  EXPECT_TRUE(plain.log().contains(
      "CheckPassword: the administrator password setting is not an Argon2id hash string; every password will be "
      "refused"));
  LoginScene good;
  EXPECT_FALSE(good.log().mentions("CheckPassword"));
}

TEST(Login, anEmptyAttemptLeavesTheFieldAndAWrongOneClearsIt) {
  LoginScene s;
  s.check->Password();
  EXPECT_EQ(s.message->text, kEmpty);
  EXPECT_TRUE(s.panel->activeSelf());
  s.attempt("nope");
  EXPECT_EQ(s.message->text, kWrong);
  EXPECT_EQ(s.field->text(), "");
  EXPECT_TRUE(s.panel->activeSelf());
  // Wrong attempts are not counted: the right one still works after many.
  for (int k = 0; k < 3; ++k) s.attempt("nope" + std::to_string(k));
  s.attempt("correct horse");
  EXPECT_EQ(s.message->text, kRight);
}

TEST(Login, theEntriesSwapAtOnceAndThePanelClosesOneAndAHalfSecondsLater) {
  LoginScene s;
  const double at = s.world().time().time;
  s.attempt("correct horse");
  EXPECT_TRUE(s.upload->activeSelf());
  EXPECT_FALSE(s.login->activeSelf());
  s.driver.runFor(1.5 - kFrame);
  EXPECT_TRUE(s.panel->activeSelf()) << "at " << s.world().time().time - at;
  s.driver.runFrames(1);
  EXPECT_FALSE(s.panel->activeSelf()) << "at " << s.world().time().time - at;
  EXPECT_EQ(s.message->text, kRight);
}

TEST(Login, twoQuickLoginsEachCloseThePanelOneAndAHalfSecondsAfterTheirOwnStart) {
  LoginScene s;
  s.attempt("correct horse");
  s.driver.runFor(0.5);
  s.attempt("correct horse");
  s.driver.runFor(1.0);
  EXPECT_FALSE(s.panel->activeSelf());  // the first
  s.panel->setActive(true);
  s.driver.runFor(0.5 - kFrame);
  EXPECT_TRUE(s.panel->activeSelf());
  s.driver.runFrames(1);
  EXPECT_FALSE(s.panel->activeSelf());  // the second
}

std::string contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Login, theTypedTextReachesNoLogLineAndNoFile) {
  const std::string typed[] = {"correct horse", "zebra-crossing-42", "correct horsf"};
  LoginScene s;
  s.platform.preferences->set("Tutorial", 1);  // so that the store has written its file
  ASSERT_TRUE(s.platform.preferences->save());
  for (const std::string& t : typed) s.attempt(t);
  s.driver.runFor(2);
  for (const std::string& t : typed) {
    EXPECT_FALSE(s.log().mentions(t)) << t;
    for (const std::string& name : listFiles(s.platform.folder.path()))
      EXPECT_EQ(contentsOf(s.platform.folder / name).find(t), std::string::npos) << t << " in " << name;
  }
  EXPECT_FALSE(listFiles(s.platform.folder.path()).empty());
}

TEST(AdminPassword, hashesAreSaltedAndMatchOnlyTheirPassword) {
  const std::string again = makeAdminPasswordHash("correct horse").value();
  EXPECT_NE(again, adminHash());
  EXPECT_TRUE(adminPasswordMatches(again, "correct horse"));
  EXPECT_TRUE(adminPasswordMatches(adminHash(), "correct horse"));
  EXPECT_FALSE(adminPasswordMatches(adminHash(), ""));
  EXPECT_FALSE(adminPasswordMatches(adminHash(), std::string("correct horse\0", 14)));
  EXPECT_FALSE(adminPasswordMatches(adminHash().substr(0, 40), "correct horse"));
  EXPECT_EQ(adminHash().rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(adminPasswordHashProblem(adminHash()), "");
}

}  // namespace
}  // namespace qm::test
