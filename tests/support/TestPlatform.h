#pragma once
// The real desktop services over a temporary data folder, bundled for a World, with the
// device's connectivity and platform kind set by the test. A test that builds components
// gets the HTTP client, files, pictures and preferences the app uses.

#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/desktop/CurlHttpClient.h"
#include "platform/desktop/DesktopDevice.h"
#include "platform/desktop/DesktopFiles.h"
#include "platform/desktop/OpenCvPictures.h"
#include "platform/desktop/SqlitePreferenceStore.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// Connectivity and platform kind on cue; opening URLs, quitting and the screen go to the
// real desktop device, whose launcher only records what it was given.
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

  // Provides the bundle to world and polls the HTTP client at the start of every frame.
  void attach(World& world);
  // Reopens the preference store from its file, as a new launch would.
  void reopenPreferences();

  TempFolder folder;
  std::string dataFolder;  // folder/"data"
  DebugLog log;
  LogCapture capture{log};
  OpenCvPictures pictures;
  std::unique_ptr<CurlHttpClient> http;
  std::unique_ptr<SqlitePreferenceStore> preferences;
  std::unique_ptr<DesktopFiles> files;
  std::unique_ptr<TestDevice> device;
  std::unique_ptr<Platform> bundle;

 private:
  void makeBundle();
};

}  // namespace qm::test
