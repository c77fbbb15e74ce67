#pragma once
// The device on a Linux desktop.
//
// Connectivity is read from the kernel's route tables: online when some route that leads
// off this machine goes through an interface that is up. No server is asked, so the
// answer is immediate and costs nothing, and a captive portal still counts as online.
//
// URLs are handed to the desktop's launcher (xdg-open) as a single argument, without a
// shell, and only for http, https and mailto: a marker table comes from the network and
// must not be able to make the viewer open files or run programs.

#include "platform/Device.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qm {

class DebugLog;

class DesktopDevice final : public Device {
 public:
  struct Paths {
    std::string ipv4Routes = "/proc/net/route";
    std::string ipv6Routes = "/proc/net/ipv6_route";
    // Holds <interface>/operstate and <interface>/flags for each network interface.
    std::string interfaces = "/sys/class/net";
    // A program name looked up in PATH, or a path to a program; it gets the URL as its
    // only argument.
    std::string launcher = "xdg-open";
  };

  explicit DesktopDevice(DebugLog& log);
  DesktopDevice(DebugLog& log, Paths paths);
  DesktopDevice(const DesktopDevice&) = delete;
  DesktopDevice& operator=(const DesktopDevice&) = delete;
  ~DesktopDevice() override;

  bool isOnline() const override;

  PlatformKind platformKind() const override { return kind_; }
  // For tests, and to preview what the viewer does on another platform.
  void setPlatformKind(PlatformKind kind) { kind_ = kind; }

  bool openUrl(const std::string& url) override;
  // Waits until every launcher started so far has finished. For tests, and for a
  // headless run that must not exit before the desktop has taken the URL.
  void waitForLaunchers();

  void quit() override;
  void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

  ScreenSize screenSize() const override { return screen_; }
  // The window reports its size here whenever it changes.
  void setScreenSize(ScreenSize size) { screen_ = size; }

  // A desktop asks no one: the camera may be used when a camera source is configured and
  // could be opened, which the app reports here.
  bool cameraPermissionGranted() const override { return cameraAvailable_; }
  void requestCameraPermission() override {}
  void setCameraAvailable(bool available) { cameraAvailable_ = available; }

 private:
  struct Launcher {
    pid_t pid;
    std::string url;
  };
  void reapFinishedLaunchers();
  void reportLauncher(const Launcher& launcher, int status);

  DebugLog& log_;
  Paths paths_;
  PlatformKind kind_ = PlatformKind::Linux;
  std::function<void()> quitHandler_;
  ScreenSize screen_;
  bool cameraAvailable_ = false;
  std::vector<Launcher> launchers_;
};

// Why url may not be opened, or an empty string when it may.
std::string urlRefusal(const std::string& url);

}  // namespace qm
