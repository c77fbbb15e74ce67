#pragma once
// The device in a browser.
//
// Online is navigator.onLine: the browser's own view of its network, no server asked. The
// platform kind and the device facts come from the user agent (and navigator.deviceMemory),
// read once: a page cannot change them. The screen is the page's canvas in CSS pixels;
// the way it is turned comes from screen.orientation while the canvas' shape agrees (a
// desktop browser's tall window on a wide screen is still portrait), and how the device is
// held from deviceorientation events.
//
// URLs open in a new tab, under the same rules as on every platform (urlRefusal), and only
// soon after a tap on the page, when the browser lets a page open one. Keeping
// the screen on takes a wake lock, which the browser drops whenever the page is hidden:
// it is asked for again when the page shows again.
//
// The camera permission is getUserMedia's: asking opens the camera, and the stream it
// gives is the one the camera source then uses, so the user is asked once. Whatever the
// browser answers later reaches this object in poll(), on the frame loop.

#include "platform/Device.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

class DebugLog;

class WebDevice final : public Device {
 public:
  // canvasSelector: the CSS selector of the page's canvas, whose size is the screen's.
  WebDevice(DebugLog& log, std::string canvasSelector);
  WebDevice(const WebDevice&) = delete;
  WebDevice& operator=(const WebDevice&) = delete;
  ~WebDevice() override;

  bool isOnline() const override;
  PlatformKind platformKind() const override { return kind_; }
  bool openUrl(const std::string& url) override;
  // A page cannot close its own tab: the handler (the page's) stops the viewer instead.
  void quit() override;
  void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

  ScreenSize screenSize() const override { return screen_; }
  ScreenOrientation screenOrientation() const override { return orientation_; }
  // Locks the screen's orientation where the browser allows it (most only in full
  // screen); a refusal is a debug line and the screen turns as before.
  void setScreenOrientation(ScreenOrientation orientation) override;
  DeviceOrientation deviceOrientation() const override { return held_; }

  void setSleepTimeout(SleepTimeout timeout) override;
  void vibrate() override;
  // The browser decides what a hidden page may do; the wish is only kept.
  void setRunInBackground(bool run) override { runInBackground_ = run; }
  bool runInBackground() const { return runInBackground_; }
  // A WebAssembly memory never shrinks: what is freed stays for the heap to use again.
  void freeUnreferencedResources() override {}
  bool setAudioSessionCategory(AudioSessionCategory) override { return false; }
  DeviceFacts deviceFacts() const override;

  bool cameraPermissionGranted() const override { return cameraGranted_; }
  void requestCameraPermission() override;

  // Hands over what the browser answered since the last frame (the camera permission,
  // the screen, the device's tilt, debug lines). Once a frame, at its start.
  void poll();

 private:
  DebugLog& log_;
  std::string canvasSelector_;
  PlatformKind kind_ = PlatformKind::Linux;
  std::function<void()> quitHandler_;
  ScreenSize screen_;
  ScreenOrientation orientation_ = ScreenOrientation::Unknown;
  DeviceOrientation held_ = DeviceOrientation::Unknown;
  bool runInBackground_ = false;
  bool cameraGranted_ = false;
};

// What a user agent string says, for the platform kind and the device facts. maxTouchPoints
// tells an iPad, whose browser names a Mac, from a Mac.
PlatformKind platformKindOfUserAgent(std::string_view userAgent, int maxTouchPoints);
// The model and the operating system a user agent names; "Unknown" for what it does not.
DeviceFacts deviceFactsOfUserAgent(std::string_view userAgent, int maxTouchPoints);
// How a device is held, from a deviceorientation event's beta and gamma (degrees): the side
// of the device that gravity pulls most.
DeviceOrientation deviceOrientationOfTilt(double beta, double gamma);
// screen.orientation's type ("portrait-primary", ...) for a canvas of that size; the
// canvas' shape decides where the two disagree or the type is unknown.
ScreenOrientation screenOrientationOf(std::string_view type, ScreenSize canvas);

// The page's "Allow the camera" button calls this from its click handler, so that the
// request runs within the user's gesture, as some phones need for their prompt.
extern "C" void qm_allow_camera();

}  // namespace qm
