#pragma once
// The AR scene as the app builds it, driven as a person drives it: taps, drags, keys and
// window sizes, on the manual clock, over the real desktop services in a temporary folder.
// Frames are composed by the small test compositor, so a recording has something to write.

#include "app/scenes/ArScene.h"
#include "capture/RecordButtonCustomized.h"
#include "engine/Keyboard.h"
#include "engine/Pointer.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "desktop/media/FfmpegVideoEncoder.h"
#include "shell/AdminPassword.h"
#include "support/FrameDriver.h"
#include "support/SceneFrames.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace qm::test {

// The admin password of the scene under test.
inline constexpr const char* kAdminPassword = "banana";

struct ArSceneUi : ::testing::Test {
  TestPlatform platform;
  Pointer pointer;  // outlives the world
  Keyboard keyboard;
  FfmpegVideoEncoder encoder{platform.log};
  FrameDriver driver{1.0 / 30};
  World& world = driver.world();
  SceneFrames frames{world, 1280, 720};
  bool withEncoder = true;  // false: a platform that cannot record the screen, as a browser's

  void SetUp() override {
    platform.attach(world);
    platform.bundle->screen = &frames;
    if (withEncoder) platform.bundle->videoEncoder = &encoder;
    platform.device->real().setQuitHandler([this] { world.requestQuit(); });  // as the app's platform does
    pointer.attach(world);
    keyboard.attach(world);
    static const std::string hash = makeAdminPasswordHash(kAdminPassword).value_or("");
    ArSceneSettings settings;
    settings.adminPasswordHash = hash;
    registerViewerScenes(world, settings);
    world.loadScene(kArSceneName);
    resize(1280, 720);
    driver.runFrames(2);
  }

  // A recording left on ends while the screen it listens to is still there.
  void TearDown() override {
    if (auto* record = world.find<RecordButtonCustomized>(); record && record->RecordingStatus)
      record->StartStopVideoRecording();
  }

  SceneObject* object(const char* name) { return world.activeScene().findObject(name); }
  RectTransform& rectOf(const char* name) {
    SceneObject* o = object(name);
    EXPECT_NE(o, nullptr) << name;
    return *o->getComponent<RectTransform>();
  }
  bool shown(const char* name) {
    SceneObject* o = object(name);
    return o && o->activeInHierarchy();
  }

  // The window takes a new size: the device's screen and every canvas follow.
  void resize(int width, int height) {
    platform.device->real().setScreenSize({width, height});
    for (Canvas* c : world.findAll<Canvas>(true)) c->setScreenSize({float(width), float(height)});
  }

  void tapAt(Vec2 at) {
    pointer.press(at);
    driver.runFrames(1);
    pointer.release();
    driver.runFrames(2);
  }
  void tap(const char* name) {
    SceneObject* o = object(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->activeInHierarchy()) << name;
    tapAt(o->getComponent<RectTransform>()->rect().center());
  }
  void tapIn(const char* panel, const char* child) {
    SceneObject* p = object(panel);
    ASSERT_NE(p, nullptr) << panel;
    SceneObject* c = p->findChild(child);
    ASSERT_TRUE(c && c->activeInHierarchy()) << panel << " " << child;
    tapAt(c->getComponent<RectTransform>()->rect().center());
  }
  // A drag from one point to another in steps of a frame each, released at once.
  void drag(Vec2 from, Vec2 to, int steps) {
    pointer.press(from);
    driver.runFrames(1);
    for (int i = 1; i <= steps; ++i) {
      pointer.moveTo(from + (to - from) * (float(i) / steps));
      driver.runFrames(1);
    }
    pointer.release();
    driver.runFrames(2);
  }

  void pressKey(const std::string& key, const std::string& typed = "") {
    keyboard.press(key);
    if (!typed.empty()) keyboard.type(typed);
    driver.runFrames(1);
    keyboard.release(key);
    driver.runFrames(1);
  }
  // Types letters as the window reports them: each key down, with its letter as text.
  void typeLetters(const std::string& letters) {
    for (char c : letters) pressKey(std::string(1, char(std::toupper(static_cast<unsigned char>(c)))), std::string(1, c));
  }

  // Past the tutorial and the start panel, into the main view.
  void enterMainView() {
    tap("SkipButton");
    tap("StartButton");
    driver.runFrames(20);
  }
  void openLeftMenu() {
    tap("MenuButton");
    driver.runFrames(30);
  }
  // The hidden admin entries, then the password panel.
  void openAdminLogin() {
    openLeftMenu();
    for (int i = 0; i < 5; ++i) tap("MenuTitle");
    tap("AdminLoginEntry");
  }
  // Types the password and confirms it; the panel stays for a moment with the message.
  void logInAsAdmin() {
    openAdminLogin();
    tap("InputPassword");
    typeLetters(kAdminPassword);
    tap("Confirm");
  }
};

}  // namespace qm::test
