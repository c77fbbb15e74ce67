#pragma once
// Device services.

#include "engine/ScreenSize.h"

#include <functional>
#include <string>

namespace qm {

enum class PlatformKind { Android, IOS, WindowsEditor, MacEditor, Linux };

const char* platformKindName(PlatformKind kind);

// How the screen is turned; Unknown before it has a size.
enum class ScreenOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };
// How the device is held.
enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };
// SystemSetting: the system's own screen timeout applies; NeverSleep: the screen stays on
// while the application runs.
enum class SleepTimeout { SystemSetting, NeverSleep };
// The categories of an iOS audio session.
enum class AudioSessionCategory { SoloAmbient = 0, Playback = 1 };

struct DeviceFacts {
  std::string model;
  std::string operatingSystem;  // name and version
  int systemMemoryMB = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  // The system can reach a network beyond this machine; no server is asked.
  virtual bool isOnline() const = 0;
  virtual PlatformKind platformKind() const = 0;
  // Opens http, https and mailto URLs in the user's programs; anything else is refused
  // (false) with a debug line.
  virtual bool openUrl(const std::string& url) = 0;
  virtual void quit() = 0;
  virtual ScreenSize screenSize() const = 0;
  virtual ScreenOrientation screenOrientation() const = 0;
  virtual void setScreenOrientation(ScreenOrientation orientation) = 0;
  virtual DeviceOrientation deviceOrientation() const = 0;
  virtual void setSleepTimeout(SleepTimeout timeout) = 0;
  virtual void vibrate() = 0;
  // Whether the application keeps running while it is not in front.
  virtual void setRunInBackground(bool run) = 0;
  // Gives back what loaded resources that nothing references any more still hold.
  virtual void freeUnreferencedResources() = 0;
  // False where the platform has no such session to set.
  virtual bool setAudioSessionCategory(AudioSessionCategory category) = 0;
  virtual DeviceFacts deviceFacts() const = 0;

  // The camera permission ("android.permission.CAMERA" on a phone).
  virtual bool cameraPermissionGranted() const = 0;
  // Asks the user; the answer comes later, not within the call.
  virtual void requestCameraPermission() = 0;
};

// Why openUrl must refuse url, or an empty string when it may open it: only http, https
// and mailto, with something after the scheme and no control characters. A marker table
// comes from the network and must not be able to make the viewer open files, run programs
// or script a page.
std::string urlRefusal(const std::string& url);

// The orientation of a screen of that size: taller than wide is portrait.
ScreenOrientation orientationOfScreen(ScreenSize size);

// The device's screen size as a function, for what asks it each frame (the compositor).
inline std::function<ScreenSize()> screenSizeOf(const Device& device) {
  return [&device] { return device.screenSize(); };
}

}  // namespace qm
