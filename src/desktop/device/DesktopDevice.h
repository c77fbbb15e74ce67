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
//
// The screen is the window: taller than wide is portrait, anything else with a size is
// landscape left, and the device is taken to be held as its screen is turned. Keeping the
// screen awake and turning the window are the window's to do; it follows the handlers.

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
    // Device facts: the machine's product name, the os-release file, the kernel's memory
    // figures.
    std::string productName = "/sys/class/dmi/id/product_name";
    std::string osRelease = "/etc/os-release";
    std::string memInfo = "/proc/meminfo";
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
  // Notes the URLs it would open instead of starting the launcher, for a demonstration
  // that taps links on the user's behalf.
  void setRecordUrlsOnly(bool recordOnly) { recordOnly_ = recordOnly; }
  const std::vector<std::string>& recordedUrls() const { return recordedUrls_; }
  // Waits until every launcher started so far has finished. For tests, and for a
  // headless run that must not exit before the desktop has taken the URL.
  void waitForLaunchers();

  void quit() override;
  void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

  ScreenSize screenSize() const override { return screen_; }
  // The window reports its size here whenever it changes.
  void setScreenSize(ScreenSize size) { screen_ = size; }

  ScreenOrientation screenOrientation() const override;
  // Asks the window to turn; until it does, the orientation stays what its size says.
  void setScreenOrientation(ScreenOrientation orientation) override;
  void setOrientationHandler(std::function<void(ScreenOrientation)> handler) { orientationHandler_ = std::move(handler); }
  DeviceOrientation deviceOrientation() const override;

  void setSleepTimeout(SleepTimeout timeout) override;
  SleepTimeout sleepTimeout() const { return sleepTimeout_; }
  void setSleepHandler(std::function<void(SleepTimeout)> handler) { sleepHandler_ = std::move(handler); }

  // A desktop has nothing to vibrate.
  void vibrate() override {}
  void setRunInBackground(bool run) override { runInBackground_ = run; }
  bool runInBackground() const { return runInBackground_; }
  // Pictures and clips go when their last holder lets go; what is left is handing the
  // freed heap back to the system.
  void freeUnreferencedResources() override;
  // Linux has no audio sessions: every program's sound is mixed alike.
  bool setAudioSessionCategory(AudioSessionCategory) override { return false; }
  // Read afresh at each call; what cannot be read is "Unknown" (0 MB), with a debug line.
  DeviceFacts deviceFacts() const override;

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
  std::function<void(ScreenOrientation)> orientationHandler_;
  std::function<void(SleepTimeout)> sleepHandler_;
  SleepTimeout sleepTimeout_ = SleepTimeout::SystemSetting;
  bool runInBackground_ = false;
  ScreenSize screen_;
  bool cameraAvailable_ = false;
  bool recordOnly_ = false;
  std::vector<std::string> recordedUrls_;
  std::vector<Launcher> launchers_;
};

// The operating system's name and version from the text of an os-release file; empty
// when it names neither.
std::string osReleaseName(const std::string& text);

}  // namespace qm
