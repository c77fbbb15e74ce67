/*
 * Builds the desktop services over a temporary folder and hands them to a World as one bundle. The
 * constructor makes the services in the order they depend on each other, then opens the preference
 * store, and the bundle is gathered last because it refers to all of them. The two reopen methods
 * swap one service and renew what the bundle holds of it. Once attached, the start of each world
 * frame drives the network, the package cache and both video players.
 */
#include "support/TestPlatform.h"

#include "engine/World.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qm::test {
namespace {

// The script appends its first argument as one line. The log path stands between single quotes in
// it, so it must hold none itself.
std::string writeRecordingLauncher(const std::filesystem::path& folder, const std::string& logFile) {
  const auto script = folder / "record-launcher.sh";
  std::ofstream out(script);
  out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << logFile << "'\n";
  // Closing writes the script out before it can be run; Linux refuses to execute a file that is
  // still open for writing.
  out.close();
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script.string();
}

}  // namespace

// The lambda runs while real_ is being initialised, so the script exists before the device is
// given its path. The folder of launcherLog must exist by then.
TestDevice::TestDevice(DebugLog& log, const std::string& launcherLog)
    : launcherLog_(launcherLog),
      real_(log, [&] {
        DesktopDevice::Paths paths;
        paths.launcher = writeRecordingLauncher(std::filesystem::path(launcherLog).parent_path(), launcherLog);
        return paths;
      }()) {}

bool TestDevice::openUrl(const std::string& url) { return real_.openUrl(url); }

std::vector<std::string> TestDevice::openedUrls() {
  // Launchers run on their own, so reading before they end could miss the last lines. When no URL
  // was opened there is no file, and the list stays empty.
  real_.waitForLaunchers();
  std::vector<std::string> urls;
  std::ifstream in(launcherLog_);
  for (std::string line; std::getline(in, line);) urls.push_back(line);
  return urls;
}

HttpClientSettings TestPlatform::quickHttp() {
  HttpClientSettings s;
  s.connectTimeout = 2;
  s.stallTimeout = 2;
  return s;
}

HttpClientSettings TestPlatform::impatientHttp() {
  HttpClientSettings s = quickHttp();
  s.minimumRate = 4000;
  s.rateWindow = 0.5;
  return s;
}

TestPlatform::TestPlatform(HttpClientSettings httpSettings) {
  dataFolder = (folder / "data").string();
  std::filesystem::create_directories(dataFolder);
  http = std::make_unique<CurlHttpClient>(pictures, httpSettings);
  files = std::make_unique<DesktopFiles>(dataFolder);
  packages = std::make_unique<DiskPackageCache>(*files, *http, pictures, log);
  device = std::make_unique<TestDevice>(log, (folder / "opened-urls.txt").string());
  audioPlayer = std::make_unique<SdlAudioPlayer>(log);
  videoPlayer = std::make_unique<FfmpegVideoPlayer>(log, "video player");
  engineVideoPlayer = std::make_unique<FfmpegVideoPlayer>(log, "engine video player");
  reopenPreferences();
}

TestPlatform::~TestPlatform() = default;

void TestPlatform::reopenPreferences() {
  // The bundle refers to the store, so it goes first; the old store is then closed before its file
  // is opened again. The Platform object is a new one afterwards, and references to the old one no
  // longer hold.
  bundle.reset();
  preferences.reset();
  auto store = SqlitePreferenceStore::open(dataFolder + "/" + SqlitePreferenceStore::kFileName, &log);
  if (!store) throw std::runtime_error("cannot open the preference store: " + store.error());
  preferences = std::move(store).value();
  makeBundle();
}

void TestPlatform::reopenPackages(PackageLimits limits) {
  packages = std::make_unique<DiskPackageCache>(*files, *http, pictures, log, limits, packageReading);
  bundle->packages = packages.get();
}

void TestPlatform::makeBundle() {
  bundle = std::make_unique<Platform>(Platform{log, *http, *preferences, *files, pictures, *device});
  bundle->packages = packages.get();
  bundle->audioPlayer = audioPlayer.get();
  bundle->videoPlayer = videoPlayer.get();
  bundle->engineVideoPlayer = engineVideoPlayer.get();
}

void TestPlatform::attach(World& world) {
  world.provide(*bundle);
  // The listener captures this object and the world by reference, so both must outlive its calls.
  // It reads the members at each frame, so a cache put in by reopenPackages is polled from the
  // next frame on.
  world.frameStarted.addListener([this, &world] {
    http->poll();
    packages->poll();
    videoPlayer->advance(world.time().deltaTime);
    engineVideoPlayer->advance(world.time().deltaTime);
  });
}

}  // namespace qm::test
