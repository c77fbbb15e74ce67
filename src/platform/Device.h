#pragma once
// Device services.

#include <string>

namespace qm {

enum class PlatformKind { Android, IOS, WindowsEditor, MacEditor, Linux };

const char* platformKindName(PlatformKind kind);

struct ScreenSize {
  int width = 0;
  int height = 0;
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

  // The camera permission ("android.permission.CAMERA" on a phone).
  virtual bool cameraPermissionGranted() const = 0;
  // Asks the user; the answer comes later, not within the call.
  virtual void requestCameraPermission() = 0;
};

}  // namespace qm
