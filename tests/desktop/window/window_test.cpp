// The SDL window on the dummy video driver: the user's input, as SDL reports it, becomes the
// engine's pointer and keyboard; resizing sets the screen; closing saves and quits.
#include "engine/Keyboard.h"
#include "engine/Pointer.h"
#include "engine/SceneObject.h"
#include "desktop/device/DesktopDevice.h"
#include "desktop/store/SqlitePreferenceStore.h"
#include "desktop/window/SdlWindow.h"
#include "render/Compositor.h"
#include "support/FrameDriver.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Everything a window needs, joined as in the running program. Member order matters: the driver
// name is in the environment before SDL starts, and the log and the world outlive whatever uses
// them.
struct WindowRig {
  ScopedEnv driverName{"SDL_VIDEODRIVER", "dummy"};
  TempFolder folder;
  DebugLog log;
  LogCapture capture{log};
  Pointer pointer;
  Keyboard keyboard;
  FrameDriver driver;
  DesktopDevice device{log};
  std::unique_ptr<SqlitePreferenceStore> preferences;
  std::unique_ptr<Compositor> compositor;
  std::unique_ptr<SdlWindow> window;

  WindowRig() {
    pointer.attach(driver.world());
    keyboard.attach(driver.world());
    // Makes a quit asked of the device visible to tests as quitRequested() on the world. The
    // handler keeps this, so the rig must stay where it was built.
    device.setQuitHandler([this] { driver.world().requestQuit(); });
    auto store = SqlitePreferenceStore::open((folder / "preferences.db").string(), &log);
    EXPECT_TRUE(store) << store.error();
    preferences = std::move(store).value();
    compositor = std::make_unique<Compositor>(driver.world(), screenSizeOf(device), log.writer());
    auto opened = SdlWindow::open(*compositor, pointer, keyboard, device, *preferences, log, {"test", {200, 100}, true});
    EXPECT_TRUE(opened) << opened.error();
    // On failure window stays null, which is why each test first asserts r.window.
    if (opened) window = std::move(opened).value();
  }
  ~WindowRig() {
    // The window was opened on the compositor, so it goes first; both go while the preferences,
    // device and world still exist.
    window.reset();
    compositor.reset();
  }

  // Pushes an event through SDL's own queue and lets the window take it.
  void push(SDL_Event e) {
    // SDL returns 1 only for an event it queued, 0 for one filtered out. A failed ASSERT leaves
    // this helper, not the calling test.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    window->pumpEvents();
  }
  // x and y are in SDL's window coordinates, counted from the top left; the pointer counts from
  // the bottom left.
  void mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    push(e);
  }
  void mouseMove(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
  }
  // SDL gives finger positions as fractions of the window, so x = 0.25 is 50 in a window 200 wide.
  void finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    push(e);
  }
};

TEST(SdlWindow, opensAtItsSizeAndGivesTheScreenItsSize) {
  WindowRig r;
  ASSERT_TRUE(r.window);
  EXPECT_EQ(r.device.screenSize().width, 200);
  EXPECT_EQ(r.device.screenSize().height, 100);
  r.driver.runFrames(2);  // frames are shown without trouble
  ASSERT_NE(r.compositor->finishedFrame(), nullptr);
  EXPECT_EQ(r.compositor->finishedFrame()->width, 200);
  EXPECT_TRUE(r.capture.lines().empty());
}

TEST(SdlWindow, aClickIsATapAtTheSpotCountedFromTheBottomLeft) {
  WindowRig r;
  ASSERT_TRUE(r.window);
  r.mouseButton(SDL_MOUSEBUTTONDOWN, 30, 10);
  r.mouseButton(SDL_MOUSEBUTTONUP, 30, 10);
  // Press and release both arrive before this frame, which must report both and still end with the
  // pointer up.
  r.driver.runFrames(1);
  EXPECT_TRUE(r.pointer.wentDownThisFrame());
  EXPECT_TRUE(r.pointer.wentUpThisFrame());
  EXPECT_FALSE(r.pointer.isDown());
  // The position is the pixel's centre with y flipped: 30 + 0.5 = 30.5 and 100 - 10 - 0.5 = 89.5.
  EXPECT_EQ(r.pointer.position(), Vec2(30.5f, 89.5f));
}

TEST(SdlWindow, aDragMovesThePointerWhileItIsHeld) {
  WindowRig r;
  ASSERT_TRUE(r.window);
  r.mouseButton(SDL_MOUSEBUTTONDOWN, 20, 50);
  r.driver.runFrames(1);
  r.mouseMove(60, 40);
  r.driver.runFrames(1);
  EXPECT_TRUE(r.pointer.isDown());
  // From (20, 50) to (60, 40) is 40 to the right and, with y counted upwards, 10 up.
  EXPECT_EQ(r.pointer.delta(), Vec2(40, 10));
  r.mouseButton(SDL_MOUSEBUTTONUP, 90, 40);
  r.driver.runFrames(1);
  EXPECT_TRUE(r.pointer.wentUpThisFrame());
  // No motion event came before the release, so the button event itself must move the pointer,
  // from x = 60 to 90.
  EXPECT_EQ(r.pointer.delta(), Vec2(30, 0));
}

TEST(SdlWindow, theRightButtonIsHeldApartFromThePrimaryPointer) {
  WindowRig r;
  ASSERT_TRUE(r.window);
  r.mouseButton(SDL_MOUSEBUTTONDOWN, 50, 50, SDL_BUTTON_RIGHT);
  r.driver.runFrames(1);
  EXPECT_TRUE(r.pointer.rightIsDown());
  EXPECT_FALSE(r.pointer.isDown());
  EXPECT_FALSE(r.pointer.wentDownThisFrame());
  r.mouseButton(SDL_MOUSEBUTTONUP, 50, 50, SDL_BUTTON_RIGHT);
  // No frame runs in between: the held state of the right button follows the event at once.
  EXPECT_FALSE(r.pointer.rightIsDown());
}

TEST(SdlWindow, theWheelScrollsInTheNextFrameOnly) {
  WindowRig r;
  ASSERT_TRUE(r.window);
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 2;
  e.wheel.preciseY = 2;
  r.push(e);
  e.wheel.y = 1;
  e.wheel.preciseY = 1;
  r.push(e);
  r.driver.runFrames(1);
  // Wheel events that arrive before one frame add up: 2 + 1 = 3. The frame after it starts again
  // from 0.
  EXPECT_FLOAT_EQ(r.pointer.scrollDelta(), 3);
  r.driver.runFrames(1);
  EXPECT_FLOAT_EQ(r.pointer.scrollDelta(), 0);
}

TEST(SdlWindow, twoFingersAreThePointerAndItsSecondTouch) {
  WindowRig r;
  ASSERT_TRUE(r.window);
  // The first finger down becomes the pointer and the next one the second touch. The ids are
  // arbitrary labels, so 7 and 9 must work as well as 0 and 1.
  r.finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f);
  r.finger(SDL_FINGERDOWN, 9, 0.75f, 0.5f);
  r.finger(SDL_FINGERMOTION, 9, 0.9f, 0.5f);
  r.driver.runFrames(1);
  EXPECT_TRUE(r.pointer.isDown());
  EXPECT_TRUE(r.pointer.secondIsDown());
  EXPECT_NEAR(r.pointer.position().x, 50.5f, 1e-3f);
  // 0.9 * 200 + 0.5 = 180.5, with a tolerance because 0.9f is not exact. The motion carried id 9,
  // so the first finger stays at 50.5.
  EXPECT_NEAR(r.pointer.secondPosition().x, 180.5f, 1e-3f);
  r.finger(SDL_FINGERUP, 9, 0.9f, 0.5f);
  r.finger(SDL_FINGERUP, 7, 0.25f, 0.5f);
  r.driver.runFrames(1);
  EXPECT_FALSE(r.pointer.secondIsDown());
  EXPECT_TRUE(r.pointer.wentUpThisFrame());
}

TEST(SdlWindow, keysAndTypedTextReachTheKeyboard) {
  WindowRig r;
  ASSERT_TRUE(r.window);
  std::vector<std::string> pressed;
  r.keyboard.keyPressed.addListener([&](const std::string& k) { pressed.push_back(k); });
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  r.push(e);
  // SDL marks the repeats of a held key this way; only the first event may reach keyPressed.
  e.key.repeat = 1;
  r.push(e);  // held: no second press
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // SDL delivers typed text as UTF-8, so this one character takes two bytes and must arrive whole.
  std::strcpy(t.text.text, "ü");
  r.push(t);
  r.driver.runFrames(1);
  EXPECT_EQ(pressed, std::vector<std::string>{"Escape"});
  EXPECT_TRUE(r.keyboard.wentDownThisFrame("Escape"));
  EXPECT_TRUE(r.keyboard.isDown("Escape"));
  EXPECT_EQ(r.keyboard.typedThisFrame(), "ü");
  e.type = SDL_KEYUP;
  r.push(e);
  r.driver.runFrames(1);
  EXPECT_FALSE(r.keyboard.isDown("Escape"));
  EXPECT_FALSE(r.keyboard.wentDownThisFrame("Escape"));
}

TEST(SdlWindow, resizingSetsTheScreenTheNextFrameIsDrawnAt) {
  WindowRig r;
  ASSERT_TRUE(r.window);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  // Pushing the event does not resize the real window, so the new size can come only from data1
  // and data2, the width and height.
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 120;
  e.window.data2 = 90;
  r.push(e);
  r.driver.runFrames(1);
  EXPECT_EQ(r.compositor->finishedFrame()->width, 120);
  EXPECT_EQ(r.compositor->finishedFrame()->height, 90);
  // Positions follow the new height.
  r.mouseMove(0, 0);
  // 90 - 0 - 0.5 = 89.5; with the old height of 100 it would be 99.5.
  EXPECT_EQ(r.pointer.position(), Vec2(0.5f, 89.5f));
}

TEST(SdlWindow, closingSavesThePreferencesAndQuits) {
  WindowRig r;
  ASSERT_TRUE(r.window);
  r.preferences->set("Tutorial", 1);
  SDL_Event e{};
  e.type = SDL_QUIT;
  r.push(e);
  EXPECT_TRUE(r.window->closed());
  // Once closed, the window keeps answering false, even with no new event waiting.
  EXPECT_FALSE(r.window->pumpEvents());
  EXPECT_TRUE(r.driver.world().quitRequested());
  // The rig's own store is still open and the test never calls save(), so the value can be in the
  // file only because closing saved it.
  auto reopened = SqlitePreferenceStore::open((r.folder / "preferences.db").string(), &r.log);
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened)->get("Tutorial"), 1);
}

}  // namespace
}  // namespace qm::test
