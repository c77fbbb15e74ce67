/*
 * Checks the browser's device layer from inside a page: opening URLs, reading platform, tilt and
 * screen orientation, measuring the canvas, asking for the camera and holding a wake lock. Small
 * JavaScript helpers replace window.open, navigator.userActivation and navigator.wakeLock with
 * recorders kept on window, and the C++ tests read those records back after driving a WebDevice. A
 * recorder has to be installed before its counters are read, since it creates the object they
 * read. Pure mappings run as tables of named cases, while answers that come from the browser later
 * are awaited with waitUntil, in the camera test with device.poll() passed along.
 */
#include "platform/Log.h"
#include "browser/PageText.h"
#include "browser/device/WebDevice.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"
#include "web/support/GivenStreams.h"
#include "web/support/WebTest.h"

#include <emscripten/emscripten.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// window.open as the page would call it, recorded instead of opening a tab.
EM_JS(void, record_window_open, (), {
  window.opened = [];
  window.open = function(url, target, features) {
    // The three arguments become one string, so a single comparison covers URL, target and
    // features; an argument left out would show up as "undefined".
    window.opened.push(url + " " + target + " " + features);
    // A real window.open also returns null when called with noopener, so a caller can't take null
    // for a blocked tab here.
    return null;
  };
});
// Needs record_window_open first: until then window.opened does not exist and reading its length
// throws.
EM_JS(int, window_open_count, (), { return window.opened.length; });
// A tap on the page just now, as navigator.userActivation tells it; forgotten again, the
// browser's own account (no tap in a test page).
EM_JS(void, play_recent_tap, (), {
  Object.defineProperty(navigator, "userActivation", {configurable: true, value: {isActive: true, hasBeenActive: true}});
});
// The played value is a property of navigator itself that hides the browser's inherited one, so
// deleting it brings the real one back. The delete works because the property was defined as
// configurable.
EM_JS(void, forget_played_tap, (), { delete navigator.userActivation; });
// Tells whether the browser has the interface at all, not whether a tap has happened.
EM_JS(int, browser_tells_taps, (), { return navigator.userActivation ? 1 : 0; });
// Counts UTF-8 bytes without the terminating zero, so a buffer for window_opened needs one byte
// more than this.
EM_JS(int, window_opened_length, (int i), { return lengthBytesUTF8(window.opened[i]); });
// Writes at most size bytes, the terminating zero included, and cuts the text short if it does not
// fit.
EM_JS(void, window_opened, (int i, char* out, int size), { stringToUTF8(window.opened[i], out, size); });

// A second call finds the canvas by its id and resizes it instead of adding another, so a device
// already bound to "#device-test" sees the change. Only the CSS size is set; the canvas's own
// width and height attributes, its drawing buffer, stay as they were.
EM_JS(void, make_canvas, (int width, int height), {
  var canvas = document.getElementById("device-test") || document.body.appendChild(document.createElement("canvas"));
  canvas.id = "device-test";
  canvas.style.width = width + "px";
  canvas.style.height = height + "px";
  canvas.style.display = "block";
});

// The browser's wake lock, played: each request is counted and granted a lock that the
// test can take away, as a browser does when the page is hidden.
EM_JS(void, play_wake_lock, (), {
  window.wakeLocks = {asked: 0, held: 0, lock: null};
  Object.defineProperty(navigator, "wakeLock", {configurable: true, value: {request: function(kind) {
    // Counted at the call itself, so a request shows here even before its promise has been
    // handled.
    window.wakeLocks.asked++;
    // Each lock has its own listeners, so releasing one lock does not notify those who listen to
    // another.
    var listeners = [];
    var lock = {released: false,
                addEventListener: function(name, f) { if (name === "release") listeners.push(f); },
                release: function() {
                  // A second release changes nothing, which keeps held from dropping twice for one
                  // lock.
                  if (lock.released) return Promise.resolve();
                  // Set before the listeners run, so a listener sees the lock as released, and one
                  // that calls release again returns at once.
                  lock.released = true;
                  window.wakeLocks.held--;
                  listeners.forEach(function(f) { f(); });
                  return Promise.resolve();
                }};
    // held rises within the request, while the asker gets the lock only when its promise callback
    // runs. A test that sees held at 1 therefore does not know that the asker has the lock in hand
    // yet.
    window.wakeLocks.held++;
    // Only the newest lock is remembered, and it is the one hide_and_show_page releases.
    window.wakeLocks.lock = lock;
    // Although already resolved, the promise runs its callbacks only after the current script has
    // finished. Two requests made in one go would thus both be counted before the first is
    // answered.
    return Promise.resolve(lock);
  }}});
});
EM_JS(int, wake_locks_asked, (), { return window.wakeLocks.asked; });
EM_JS(int, wake_locks_held, (), { return window.wakeLocks.held; });
// What a browser does when the page is hidden and shown again.
EM_JS(void, hide_and_show_page, (), {
  window.wakeLocks.lock.release();
  document.dispatchEvent(new Event("visibilitychange"));
});

// Asks for the length first and then has the text written into a buffer of that need; i must be
// below window_open_count().
std::string opened(int i) {
  return qm::textFromPage(window_opened_length(i), [i](char* out, int size) { window_opened(i, out, size); });
}

}  // namespace

namespace qm::test::web {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct UrlCase {
  const char* name;
  std::string url;
  std::string refusal;  // empty: it opens
};

// Plays a tap around each case, so that a refusal can only come from the URL itself and not from a
// missing tap. The tap is taken away afterwards because a later test relies on the browser
// reporting none.
class WebDeviceUrls : public ::testing::TestWithParam<UrlCase> {
 protected:
  void SetUp() override { play_recent_tap(); }
  void TearDown() override { forget_played_tap(); }
};

TEST_P(WebDeviceUrls, openInANewTabWithoutAnOpenerOnlyWhatTheSchemeRulesAllow) {
  record_window_open();
  DebugLog log;
  // Attached before the device is built, so lines logged during construction are caught too.
  // Locals are destroyed in reverse order, so the device goes while capture and log still exist.
  LogCapture capture(log);
  WebDevice device(log, "canvas");
  const bool allowed = GetParam().refusal.empty();
  EXPECT_EQ(device.openUrl(GetParam().url), allowed);
  if (allowed) {
    // An ASSERT, since opened(0) below would read an entry that is not there if nothing had been
    // opened.
    ASSERT_EQ(window_open_count(), 1);
    EXPECT_EQ(opened(0), GetParam().url + " _blank noopener");
    EXPECT_THAT(capture.lines(), IsEmpty());
  } else {
    EXPECT_EQ(window_open_count(), 0);
    EXPECT_THAT(capture.lines(), ElementsAre(GetParam().refusal));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, WebDeviceUrls,
    ::testing::Values(UrlCase{"https", "https://example.com/a?b=c#d", ""},
                      UrlCase{"upperCaseHttp", "HTTP://EXAMPLE.COM", ""},
                      UrlCase{"mailto", "mailto:someone@example.com?subject=Quillmark", ""},
                      UrlCase{"javascript", "javascript:alert(1)", "Refused to open a URL with scheme 'javascript'"},
                      UrlCase{"data", "data:text/html,<script>alert(1)</script>", "Refused to open a URL with scheme 'data'"},
                      UrlCase{"blob", "blob:https://example.com/1234", "Refused to open a URL with scheme 'blob'"},
                      UrlCase{"file", "file:///etc/passwd", "Refused to open a URL with scheme 'file'"},
                      UrlCase{"relative", "/index.html", "Refused to open a URL without a scheme: '/index.html'"},
                      UrlCase{"empty", "", "Refused to open an empty URL"},
                      UrlCase{"newline", "https://x/\njavascript:alert(1)", "Refused to open a URL containing control characters"}),
    caseName);

// A plain TEST without the fixture, so no tap is played; the same kind of https URL that opens in
// the table above is refused here.
TEST(WebDevice, opensNoTabTheBrowserWouldBlockForWantOfATapAndSaysSo) {
  record_window_open();
  ASSERT_TRUE(browser_tells_taps()) << "Chromium tells the page's user activation";
  DebugLog log;
  LogCapture capture(log);
  WebDevice device(log, "canvas");
  EXPECT_FALSE(device.openUrl("https://example.com/a"));
  EXPECT_EQ(window_open_count(), 0);
  EXPECT_THAT(capture.lines(), ElementsAre("Cannot open https://example.com/a: the browser blocks new tabs without a tap"));
}

struct AgentCase {
  const char* name;
  std::string userAgent;
  int touchPoints;
  PlatformKind kind;
  std::string model;
  std::string system;
};

class WebDeviceAgents : public ::testing::TestWithParam<AgentCase> {};

// The user agent alone can't settle every case, so the number of touch points goes into both
// functions.
TEST_P(WebDeviceAgents, tellThePlatformAndTheDeviceFacts) {
  const AgentCase& c = GetParam();
  EXPECT_EQ(platformKindOfUserAgent(c.userAgent, c.touchPoints), c.kind);
  const DeviceFacts facts = deviceFactsOfUserAgent(c.userAgent, c.touchPoints);
  EXPECT_EQ(facts.model, c.model);
  EXPECT_EQ(facts.operatingSystem, c.system);
}

// The iPad passing for a Mac and the real Mac send the same string; 5 touch points against 0
// decide between them. The iPad's system is then just "iOS", as the string carries only a macOS
// version. Underscores in versions become dots (17_1_2 gives 17.1.2), a Build suffix is cut from
// the model, and the placeholder model K counts as Unknown. Desktop systems, macOS and Windows
// included, are all reported as PlatformKind::Linux.
INSTANTIATE_TEST_SUITE_P(
    Agents, WebDeviceAgents,
    ::testing::Values(
        AgentCase{"androidPhone",
                  "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36",
                  5, PlatformKind::Android, "Pixel 8", "Android 14"},
        AgentCase{"androidWithBuild",
                  "Mozilla/5.0 (Linux; Android 9; SM-G960F Build/PPR1.180610.011) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/74.0.3729.157 Mobile Safari/537.36",
                  5, PlatformKind::Android, "SM-G960F", "Android 9"},
        AgentCase{"androidHidingItsModel",
                  "Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36",
                  5, PlatformKind::Android, "Unknown", "Android 10"},
        AgentCase{"iPhone",
                  "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Mobile/15E148 Safari/604.1",
                  5, PlatformKind::IOS, "iPhone", "iOS 17.1.2"},
        AgentCase{"iPadAskingForMobilePages",
                  "Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 Mobile/15E148 Safari/604.1",
                  5, PlatformKind::IOS, "iPad", "iOS 16.6"},
        AgentCase{"iPadPassingForAMac",
                  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
                  5, PlatformKind::IOS, "iPad", "iOS"},
        AgentCase{"mac",
                  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
                  0, PlatformKind::Linux, "Unknown", "macOS 10.15.7"},
        AgentCase{"linuxDesktop",
                  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
                  0, PlatformKind::Linux, "Unknown", "Linux x86_64"},
        AgentCase{"windows",
                  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
                  0, PlatformKind::Linux, "Unknown", "Windows NT 10.0"},
        AgentCase{"nothingKnown", "curl/8.0", 0, PlatformKind::Linux, "Unknown", "Unknown"}),
    caseName);

// Angles in degrees as the browser's deviceorientation event gives them: beta is the tilt front to
// back, gamma the tilt left to right.
struct TiltCase {
  const char* name;
  double beta;
  double gamma;
  DeviceOrientation held;
};

class WebDeviceTilts : public ::testing::TestWithParam<TiltCase> {};

TEST_P(WebDeviceTilts, tellHowTheDeviceIsHeld) {
  EXPECT_EQ(deviceOrientationOfTilt(GetParam().beta, GetParam().gamma), GetParam().held);
}

// The switch from lying flat to upright falls between a beta of 30 (FaceUp) and 60 (Portrait); the
// cases do not pin the exact angle. The sign of beta tells upright from upside down, and the sign
// of gamma left from right. NAN stands for a missing reading and must give Unknown.
INSTANTIATE_TEST_SUITE_P(Tilts, WebDeviceTilts,
                         ::testing::Values(TiltCase{"flatOnATable", 0, 0, DeviceOrientation::FaceUp},
                                           TiltCase{"flatButSlightlyRaised", 30, -10, DeviceOrientation::FaceUp},
                                           TiltCase{"screenDown", 180, 0, DeviceOrientation::FaceDown},
                                           TiltCase{"upright", 90, 0, DeviceOrientation::Portrait},
                                           TiltCase{"uprightLeaningBack", 60, 5, DeviceOrientation::Portrait},
                                           TiltCase{"upsideDown", -90, 0, DeviceOrientation::PortraitUpsideDown},
                                           TiltCase{"turnedToTheLeft", 5, -80, DeviceOrientation::LandscapeLeft},
                                           TiltCase{"turnedToTheRight", 5, 80, DeviceOrientation::LandscapeRight},
                                           TiltCase{"noSensor", NAN, NAN, DeviceOrientation::Unknown}),
                         caseName);

struct ScreenCase {
  const char* name;
  std::string type;
  ScreenSize canvas;
  ScreenOrientation shown;
};

class WebDeviceScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(WebDeviceScreens, areTurnedAsTheBrowserSaysWhereTheCanvasAgrees) {
  EXPECT_EQ(screenOrientationOf(GetParam().type, GetParam().canvas), GetParam().shown);
}

// The canvas shape overrules the browser's type where they disagree: "landscape-primary" with
// 400x900 is Portrait. With no type, the shape alone decides, so 800x600 is LandscapeLeft. With a
// 0x0 canvas, the type alone decides, and with neither the answer is Unknown.
INSTANTIATE_TEST_SUITE_P(
    Screens, WebDeviceScreens,
    ::testing::Values(ScreenCase{"phoneUpright", "portrait-primary", {390, 844}, ScreenOrientation::Portrait},
                      ScreenCase{"phoneUpsideDown", "portrait-secondary", {390, 844}, ScreenOrientation::PortraitUpsideDown},
                      ScreenCase{"phoneTurnedLeft", "landscape-primary", {844, 390}, ScreenOrientation::LandscapeLeft},
                      ScreenCase{"phoneTurnedRight", "landscape-secondary", {844, 390}, ScreenOrientation::LandscapeRight},
                      ScreenCase{"tallWindowOnAWideScreen", "landscape-primary", {400, 900}, ScreenOrientation::Portrait},
                      ScreenCase{"noOrientationApi", "", {800, 600}, ScreenOrientation::LandscapeLeft},
                      ScreenCase{"noCanvasYet", "portrait-primary", {0, 0}, ScreenOrientation::Portrait},
                      ScreenCase{"nothingKnown", "", {0, 0}, ScreenOrientation::Unknown}),
    caseName);

TEST(WebDevice, measuresTheScreenAsTheCanvasInCssPixels) {
  make_canvas(300, 500);
  DebugLog log;
  WebDevice device(log, "#device-test");
  EXPECT_EQ(device.screenSize().width, 300);
  EXPECT_EQ(device.screenSize().height, 500);
  EXPECT_EQ(device.screenOrientation(), ScreenOrientation::Portrait);
  make_canvas(640, 360);
  // The canvas changed size after the device was built; the new size is expected once a frame's
  // poll has run.
  device.poll();
  EXPECT_EQ(device.screenSize().width, 640);
  EXPECT_EQ(device.screenSize().height, 360);
}

TEST(WebDevice, grantsTheCameraOnceTheBrowserHasOpenedItAndHandsTheAnswerOverOnTheFrame) {
  keepGivenStreams();
  // Both counts are compared with their values at the start, so streams from earlier tests do not
  // matter.
  const int asked = askedStreamCount();
  const int given = givenStreamCount();
  DebugLog log;
  LogCapture capture(log);
  WebDevice device(log, "canvas");
  device.requestCameraPermission();
  device.requestCameraPermission();  // asked twice, as the ask-panel does: one request
  EXPECT_EQ(askedStreamCount(), asked + 1) << "the second ask asked the browser for a second stream";
  // The browser gets no turn between the request and this line, so a true here could not be its
  // answer.
  EXPECT_FALSE(device.cameraPermissionGranted()) << "the answer came within the call";
  ASSERT_TRUE(waitUntil([&] { return device.cameraPermissionGranted(); }, 20, [&] { device.poll(); }));
  // The browser may tell the permission before the stream opens: the camera's line says it opened.
  ASSERT_TRUE(waitUntil([&] { return !capture.lines().empty(); }, 20, [&] { device.poll(); }));
  // One line exactly, although permission was requested twice.
  EXPECT_THAT(capture.lines(), ElementsAre("The camera gives 640x480"));
  EXPECT_EQ(givenStreamCount(), given + 1) << "the camera was opened more than once";
}

TEST(WebDevice, keepsTheScreenOnWithAWakeLockTakenAgainWhenThePageShowsAgain) {
  play_wake_lock();
  DebugLog log;
  LogCapture capture(log);
  WebDevice device(log, "canvas");
  // Asked twice a frame apart, as the AR scene does: the second finds the first on its way.
  device.setSleepTimeout(SleepTimeout::NeverSleep);
  device.setSleepTimeout(SleepTimeout::NeverSleep);
  ASSERT_TRUE(waitUntil([] { return wake_locks_held() == 1; }, 5));
  EXPECT_EQ(wake_locks_asked(), 1) << "a second lock was asked for while the first was on its way";
  // Releases the first lock and then reports the visibility change, after which a second request
  // has to follow.
  hide_and_show_page();
  ASSERT_TRUE(waitUntil([] { return wake_locks_asked() == 2; }, 5)) << "not asked again once the page showed";
  ASSERT_TRUE(waitUntil([] { return wake_locks_held() == 1; }, 5));
  // Let go of even while the lock asked for is on its way.
  device.setSleepTimeout(SleepTimeout::SystemSetting);
  // The count can reach 0 only if the second lock is released, even when it arrives after the
  // setting was changed.
  EXPECT_TRUE(waitUntil([] { return wake_locks_held() == 0; }, 5));
  // That lock is already released, so its release does nothing here and only the visibilitychange
  // event has an effect.
  hide_and_show_page();
  // The condition never holds, so this just gives the browser 0.2 s in which an unwanted request
  // would show up; the result is ignored on purpose.
  waitUntil([] { return false; }, 0.2);
  EXPECT_EQ(wake_locks_asked(), 2) << "asked again after the system's timeout was back";
  device.poll();
  EXPECT_THAT(capture.lines(), IsEmpty());
}

TEST(WebDevice, tellsAMemorySizeAndWhatItIsFromTheBrowser) {
  DebugLog log;
  WebDevice device(log, "canvas");
  const DeviceFacts facts = device.deviceFacts();
  EXPECT_GT(facts.systemMemoryMB, 0) << "Chromium tells navigator.deviceMemory";
  // For example 8 GB is 8192 MB and a quarter of one is 256 MB, both multiples of 256. Zero would
  // pass this check as well, which is why the line above rules it out.
  EXPECT_EQ(facts.systemMemoryMB % 256, 0) << "a power of two of gigabytes, or a share of one";
  EXPECT_EQ(device.platformKind(), PlatformKind::Linux);
  EXPECT_TRUE(device.isOnline());
}

}  // namespace
}  // namespace qm::test::web
