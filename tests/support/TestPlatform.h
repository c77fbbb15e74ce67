#pragma once
// The real desktop services over a temporary data folder, bundled for a World, with the
// device's connectivity and platform kind set by the test. A test that builds components
// gets the HTTP client, files, pictures and preferences the app uses.

#include "services/packages/DiskPackageCache.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "desktop/device/DesktopDevice.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/media/FfmpegVideoPlayer.h"
#include "desktop/media/SdlAudioPlayer.h"
#include "desktop/net/CurlHttpClient.h"
#include "desktop/store/DesktopFiles.h"
#include "desktop/store/SqlitePreferenceStore.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

// Connectivity, platform kind, orientations and device facts on cue; opening URLs, quitting
// and the screen go to the real desktop device, whose launcher only records what it was
// given. What the components ask of the device is recorded.
class TestDevice final : public Device {
 public:
  TestDevice(DebugLog& log, const std::string& launcherLog);

  bool online = true;
  PlatformKind kind = PlatformKind::Linux;
  bool cameraGranted = true;
  // What a request for the camera does: grant it (as a user who says yes) or not.
  bool grantOnRequest = false;
  int cameraRequests = 0;

  bool isOnline() const override { return online; }
  PlatformKind platformKind() const override { return kind; }
  bool openUrl(const std::string& url) override;
  void quit() override { real_.quit(); }
  ScreenSize screenSize() const override { return real_.screenSize(); }

  // Unset, each follows the screen size as on the desktop.
  std::optional<ScreenOrientation> orientation;
  std::optional<DeviceOrientation> heldOrientation;
  ScreenOrientation screenOrientation() const override { return orientation.value_or(real_.screenOrientation()); }
  // As a phone does: the screen turns at once.
  void setScreenOrientation(ScreenOrientation o) override { orientation = o; }
  DeviceOrientation deviceOrientation() const override { return heldOrientation.value_or(real_.deviceOrientation()); }

  std::vector<SleepTimeout> sleepTimeouts;  // every one set, in order
  void setSleepTimeout(SleepTimeout timeout) override { sleepTimeouts.push_back(timeout); }
  int vibrations = 0;
  void vibrate() override { ++vibrations; }
  bool runsInBackground = false;
  void setRunInBackground(bool run) override { runsInBackground = run; }
  int resourceReleases = 0;
  void freeUnreferencedResources() override { ++resourceReleases; }
  std::vector<AudioSessionCategory> audioSessionCategories;
  bool audioSessionAccepts = true;
  bool setAudioSessionCategory(AudioSessionCategory c) override {
    audioSessionCategories.push_back(c);
    return audioSessionAccepts;
  }
  DeviceFacts facts{"Test Model", "Test OS 1.0", 4096};
  DeviceFacts deviceFacts() const override { return facts; }
  bool cameraPermissionGranted() const override { return cameraGranted; }
  void requestCameraPermission() override {
    ++cameraRequests;
    if (grantOnRequest) cameraGranted = true;
  }

  DesktopDevice& real() { return real_; }
  // The URLs the launcher received, in order.
  std::vector<std::string> openedUrls();

 private:
  std::string launcherLog_;
  DesktopDevice real_;
};

class TestPlatform {
 public:
  explicit TestPlatform(HttpClientSettings http = quickHttp());
  ~TestPlatform();

  static HttpClientSettings quickHttp();
  // quickHttp, and a transfer must bring 4000 bytes a second over each half second, so
  // that a trickling server is told in about half a second of real time.
  static HttpClientSettings impatientHttp();

  // Provides the bundle to world; at the start of every frame polls the HTTP client and
  // moves the video players on.
  void attach(World& world);
  // Reopens the preference store from its file, as a new launch would.
  void reopenPreferences();
  // A new package cache over the same folder, as a new launch has, reading as
  // packageReading says; what the old one was fetching is let go.
  void reopenPackages(PackageLimits limits = {});
  PackageReading packageReading = PackageReading::OnAThread;

  TempFolder folder;
  std::string dataFolder;  // folder/"data"
  DebugLog log;
  LogCapture capture{log};
  OpenCvPictures pictures;
  std::unique_ptr<CurlHttpClient> http;
  std::unique_ptr<SqlitePreferenceStore> preferences;
  std::unique_ptr<DesktopFiles> files;
  std::unique_ptr<DiskPackageCache> packages;  // in dataFolder/packages
  std::unique_ptr<TestDevice> device;
  std::unique_ptr<SdlAudioPlayer> audioPlayer;  // plays into SDL's dummy driver without a sound device
  // Both play on the world's frame time, so a test on the manual clock sees the same frames.
  std::unique_ptr<FfmpegVideoPlayer> videoPlayer;  // the external one, with alpha packing
  std::unique_ptr<FfmpegVideoPlayer> engineVideoPlayer;
  std::unique_ptr<Platform> bundle;

 private:
  void makeBundle();
};

}  // namespace qm::test
