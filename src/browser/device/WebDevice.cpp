#include "browser/device/WebDevice.h"

#include "platform/Log.h"
#include "browser/PageNotes.h"
#include "browser/PageText.h"
#include "browser/camera/CameraStream.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <string>

namespace {

// Module.qmDevice holds what the browser tells between frames: the camera permission's
// state as navigator.permissions knows it, the last tilt, the wake lock. While a wake lock
// is asked for no other is: the browser grants each, and a second one held would be
// released by nobody, keeping the screen on after the viewer let go of it.
EM_JS(void, qm_device_start, (), {
  if (Module.qmDevice) return;
  var device = Module.qmDevice = {permission: "", beta: NaN, gamma: NaN, wantAwake: false, asking: false, lock: null};
  var note = function(line) { (Module.qmNotes = Module.qmNotes || []).push(line); };
  if (navigator.permissions && navigator.permissions.query) {
    navigator.permissions.query({name: "camera"}).then(function(status) {
      device.permission = status.state;
      status.addEventListener("change", function() { device.permission = status.state; });
    }, function() {});
  }
  window.addEventListener("deviceorientation", function(e) {
    if (e.beta === null || e.gamma === null) return;
    device.beta = e.beta;
    device.gamma = e.gamma;
  });
  device.keepAwake = function() {
    if (!device.wantAwake || device.lock || device.asking || document.visibilityState !== "visible") return;
    if (!navigator.wakeLock) {
      note("The screen may dim: this browser cannot keep it on (no Wake Lock)");
      device.wantAwake = false;
      return;
    }
    device.asking = true;
    navigator.wakeLock.request("screen").then(function(lock) {
      device.asking = false;
      // A lock the browser took back already (the page was hidden meanwhile) keeps nothing
      // on, and the page's showing again came while this request was out: ask once more.
      if (!device.wantAwake || device.lock || lock.released) {
        lock.release();
        device.keepAwake();
        return;
      }
      device.lock = lock;
      lock.addEventListener("release", function() { if (device.lock === lock) device.lock = null; });
    }, function(e) {
      device.asking = false;
      note("The screen may dim: the wake lock was refused: " + e.name + ": " + e.message);
    });
  };
  document.addEventListener("visibilitychange", device.keepAwake);
});

EM_JS(int, qm_device_online, (), { return navigator.onLine ? 1 : 0; });

EM_JS(int, qm_device_text_length, (int which), {
  return lengthBytesUTF8(which === 0 ? navigator.userAgent : Module.qmDevice.permission);
});

EM_JS(void, qm_device_text, (int which, char* out, int size), {
  stringToUTF8(which === 0 ? navigator.userAgent : Module.qmDevice.permission, out, size);
});

EM_JS(int, qm_device_touch_points, (), { return navigator.maxTouchPoints || 0; });

EM_JS(double, qm_device_memory_gb, (), { return navigator.deviceMemory || 0; });

// 0 where the browser tells that the page has had no tap lately: it would block the new
// tab without a word, and window.open without an opener answers null either way.
EM_JS(int, qm_device_open, (const char* url), {
  if (navigator.userActivation && !navigator.userActivation.isActive) return 0;
  window.open(UTF8ToString(url), "_blank", "noopener");
  return 1;
});

// The canvas' size into size[0..1] (CSS pixels times the page's pixel scale), and screen.orientation's type as a number: 0
// unknown, 1 portrait-primary, 2 portrait-secondary, 3 landscape-primary, 4
// landscape-secondary.
EM_JS(int, qm_device_screen, (const char* selector, int* size), {
  var canvas = document.querySelector(UTF8ToString(selector));
  var box = canvas ? canvas.getBoundingClientRect() : {width: 0, height: 0};
  // The page may draw finer than its CSS pixels on a dense screen (Module.qmPixelScale).
  var scale = Module.qmPixelScale || 1;
  HEAP32[size >> 2] = Math.round(box.width * scale);
  HEAP32[(size >> 2) + 1] = Math.round(box.height * scale);
  var types = ["portrait-primary", "portrait-secondary", "landscape-primary", "landscape-secondary"];
  return screen.orientation ? types.indexOf(screen.orientation.type) + 1 : 0;
});

EM_JS(double, qm_device_tilt, (int which), { return which === 0 ? Module.qmDevice.beta : Module.qmDevice.gamma; });

EM_JS(void, qm_device_lock_orientation, (const char* type), {
  var note = function(line) { (Module.qmNotes = Module.qmNotes || []).push(line); };
  var wanted = UTF8ToString(type);
  // The page takes the lock again on a tap (browsers grant it only in full screen, after a
  // gesture) and hints to turn the phone while the screen is not as wanted.
  if (Module.qmScreenWanted) Module.qmScreenWanted(wanted);
  if (!screen.orientation || !screen.orientation.lock) {
    note("The screen stays as it is: this browser cannot turn it to " + wanted);
    return;
  }
  screen.orientation.lock(wanted).catch(function(e) {
    note("The screen stays as it is: turning it to " + wanted + " was refused: " + e.name + ": " + e.message);
  });
});

EM_JS(void, qm_device_keep_awake, (int awake), {
  var device = Module.qmDevice;
  device.wantAwake = awake !== 0;
  if (device.wantAwake) {
    device.keepAwake();
  } else if (device.lock) {
    var lock = device.lock;
    device.lock = null;
    lock.release();
  }
});

EM_JS(void, qm_device_vibrate, (), {
  if (navigator.vibrate) navigator.vibrate(200);
});

// Some phones show their motion prompt only from a user's gesture, as they do the camera's.
EM_JS(void, qm_device_ask_for_motion, (), {
  if (typeof DeviceOrientationEvent === "undefined" || !DeviceOrientationEvent.requestPermission) return;
  DeviceOrientationEvent.requestPermission().then(function(answer) {
    if (answer !== "granted") (Module.qmNotes = Module.qmNotes || []).push("Motion sensors refused: the device is taken to be held as its screen is turned");
  }, function() {});
});

std::string pageText(int which) {
  return qm::textFromPage(qm_device_text_length(which), [which](char* out, int size) { qm_device_text(which, out, size); });
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text after start up to the first of the stop characters.
std::string_view between(std::string_view text, std::string_view start, std::string_view stops) {
  const auto from = text.find(start);
  if (from == std::string_view::npos) return {};
  const std::string_view rest = text.substr(from + start.size());
  return rest.substr(0, rest.find_first_of(stops));
}

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

}  // namespace

namespace qm {
namespace {

const char* orientationType(ScreenOrientation o) {
  switch (o) {
    case ScreenOrientation::Portrait: return "portrait-primary";
    case ScreenOrientation::PortraitUpsideDown: return "portrait-secondary";
    case ScreenOrientation::LandscapeLeft: return "landscape-primary";
    case ScreenOrientation::LandscapeRight: return "landscape-secondary";
    case ScreenOrientation::Unknown: break;
  }
  return "any";
}

}  // namespace

PlatformKind platformKindOfUserAgent(std::string_view ua, int maxTouchPoints) {
  if (contains(ua, "Android")) return PlatformKind::Android;
  if (contains(ua, "iPhone") || contains(ua, "iPad") || contains(ua, "iPod")) return PlatformKind::IOS;
  // An iPad's browser asks for desktop pages as a Mac would; no Mac has a touch screen.
  if (contains(ua, "Macintosh") && maxTouchPoints > 1) return PlatformKind::IOS;
  return PlatformKind::Linux;
}

DeviceFacts deviceFactsOfUserAgent(std::string_view ua, int maxTouchPoints) {
  DeviceFacts facts;
  // "(Linux; Android 14; Pixel 8 Build/...)": the model follows the system's version.
  const std::string_view inside = between(ua, "(", ")");
  switch (platformKindOfUserAgent(ua, maxTouchPoints)) {
    case PlatformKind::Android: {
      const std::string_view android = between(inside, "Android", ";");
      facts.operatingSystem = "Android" + (trimmed(android).empty() ? std::string() : " " + trimmed(android));
      const auto afterVersion = inside.find(';', inside.find("Android"));
      if (afterVersion != std::string_view::npos) {
        std::string model = trimmed(inside.substr(afterVersion + 1));
        if (const auto build = model.find(" Build/"); build != std::string::npos) model.resize(build);
        // Browsers that hide the model say "K".
        if (!model.empty() && model != "K") facts.model = model;
      }
      break;
    }
    case PlatformKind::IOS: {
      facts.model = contains(ua, "iPhone") ? "iPhone" : contains(ua, "iPod") ? "iPod" : "iPad";
      std::string version(between(ua, "OS ", " "));
      if (!contains(ua, "iPhone OS") && !contains(ua, "CPU OS")) version.clear();  // a Mac's version, not the iPad's
      for (char& c : version) c = c == '_' ? '.' : c;
      facts.operatingSystem = version.empty() ? "iOS" : "iOS " + version;
      break;
    }
    default: {
      if (contains(inside, "Windows NT")) {
        facts.operatingSystem = "Windows NT " + trimmed(between(inside, "Windows NT", ";"));
      } else if (contains(inside, "Mac OS X")) {
        std::string version = trimmed(between(inside, "Mac OS X", ";"));
        for (char& c : version) c = c == '_' ? '.' : c;
        facts.operatingSystem = version.empty() ? "macOS" : "macOS " + version;
      } else if (contains(inside, "CrOS")) {
        facts.operatingSystem = "ChromeOS";
      } else if (contains(inside, "Linux")) {
        const std::string machine = trimmed(between(inside, "Linux", ";"));
        facts.operatingSystem = machine.empty() ? "Linux" : "Linux " + machine;
      }
      break;
    }
  }
  if (facts.model.empty()) facts.model = "Unknown";
  if (facts.operatingSystem.empty()) facts.operatingSystem = "Unknown";
  return facts;
}

DeviceOrientation deviceOrientationOfTilt(double beta, double gamma) {
  if (!std::isfinite(beta) || !std::isfinite(gamma)) return DeviceOrientation::Unknown;
  constexpr double kRadians = 3.14159265358979323846 / 180;
  // Gravity in the device's frame (x to its right, y to its top, z out of the screen) for
  // the rotation the event describes: beta about x, then gamma about y.
  const double cb = std::cos(beta * kRadians);
  const double x = cb * std::sin(gamma * kRadians);
  const double y = -std::sin(beta * kRadians);
  const double z = -cb * std::cos(gamma * kRadians);
  if (std::abs(z) >= std::abs(x) && std::abs(z) >= std::abs(y)) return z < 0 ? DeviceOrientation::FaceUp : DeviceOrientation::FaceDown;
  if (std::abs(y) >= std::abs(x)) return y < 0 ? DeviceOrientation::Portrait : DeviceOrientation::PortraitUpsideDown;
  // Turned to the left, the device's right side is up and gravity pulls its left.
  return x < 0 ? DeviceOrientation::LandscapeLeft : DeviceOrientation::LandscapeRight;
}

ScreenOrientation screenOrientationOf(std::string_view type, ScreenSize canvas) {
  const ScreenOrientation shape = orientationOfScreen(canvas);
  const bool portrait = type.rfind("portrait", 0) == 0, landscape = type.rfind("landscape", 0) == 0;
  if (portrait && shape != ScreenOrientation::LandscapeLeft)
    return contains(type, "secondary") ? ScreenOrientation::PortraitUpsideDown : ScreenOrientation::Portrait;
  if (landscape && shape != ScreenOrientation::Portrait)
    return contains(type, "secondary") ? ScreenOrientation::LandscapeRight : ScreenOrientation::LandscapeLeft;
  return shape;
}

WebDevice::WebDevice(DebugLog& log, std::string canvasSelector) : log_(log), canvasSelector_(std::move(canvasSelector)) {
  qm_device_start();
  kind_ = platformKindOfUserAgent(pageText(0), qm_device_touch_points());
  poll();
}

WebDevice::~WebDevice() { qm_device_keep_awake(0); }

bool WebDevice::isOnline() const { return qm_device_online() != 0; }

bool WebDevice::openUrl(const std::string& url) {
  if (std::string why = urlRefusal(url); !why.empty()) {
    log_.write(why);
    return false;
  }
  // Without an opener the new page cannot reach back into the viewer's.
  if (!qm_device_open(url.c_str())) {
    log_.write("Cannot open " + url + ": the browser blocks new tabs without a tap");
    return false;
  }
  return true;
}

void WebDevice::quit() {
  if (quitHandler_) quitHandler_();
}

void WebDevice::setScreenOrientation(ScreenOrientation orientation) {
  qm_device_lock_orientation(orientationType(orientation));
}

void WebDevice::setSleepTimeout(SleepTimeout timeout) { qm_device_keep_awake(timeout == SleepTimeout::NeverSleep); }

void WebDevice::vibrate() { qm_device_vibrate(); }

DeviceFacts WebDevice::deviceFacts() const {
  DeviceFacts facts = deviceFactsOfUserAgent(pageText(0), qm_device_touch_points());
  // The browser rounds it to a power of two and tells no more than 8 GB.
  const double gigabytes = qm_device_memory_gb();
  facts.systemMemoryMB = static_cast<int>(std::lround(gigabytes * 1024));
  if (facts.systemMemoryMB == 0) log_.write("This browser does not tell the memory size; it is reported as 0 MB");
  return facts;
}

void WebDevice::requestCameraPermission() { requestCameraStream(); }

void WebDevice::poll() {
  int size[2] = {0, 0};
  const int type = qm_device_screen(canvasSelector_.c_str(), size);
  screen_ = {size[0], size[1]};
  static constexpr const char* kTypes[] = {"", "portrait-primary", "portrait-secondary", "landscape-primary", "landscape-secondary"};
  orientation_ = screenOrientationOf(kTypes[type], screen_);

  held_ = deviceOrientationOfTilt(qm_device_tilt(0), qm_device_tilt(1));
  if (held_ == DeviceOrientation::Unknown) {
    // No motion sensor has spoken (a desktop, or one refused): held as the screen is turned.
    switch (orientation_) {
      case ScreenOrientation::Portrait: held_ = DeviceOrientation::Portrait; break;
      case ScreenOrientation::PortraitUpsideDown: held_ = DeviceOrientation::PortraitUpsideDown; break;
      case ScreenOrientation::LandscapeLeft: held_ = DeviceOrientation::LandscapeLeft; break;
      case ScreenOrientation::LandscapeRight: held_ = DeviceOrientation::LandscapeRight; break;
      case ScreenOrientation::Unknown: break;
    }
  }

  // The browser may know the permission from an earlier visit before the camera opens.
  const CameraAccess access = cameraAccess();
  cameraGranted_ = access == CameraAccess::Granted || (access != CameraAccess::Refused && pageText(1) == "granted");
  movePageNotesToLog(log_);
}

extern "C" EMSCRIPTEN_KEEPALIVE void qm_allow_camera() {
  requestCameraStream();
  qm_device_ask_for_motion();
}

}  // namespace qm
