#pragma once
// Every desktop service, made and owned together, and the Platform bundle over them.
//
//   auto platform = DesktopPlatform::create(settings);
//   if (!platform) { print(platform.error()); return 1; }
//   (*platform)->attach(world);

#include "engine/Result.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "desktop/device/DesktopDevice.h"
#include "desktop/media/MediaThreads.h"
#include "desktop/net/CurlHttpClient.h"
#include "services/tracking/ImageTrackingEngine.h"

#include <memory>
#include <optional>
#include <string>

namespace qm {

class DesktopFiles;
class DiskPackageCache;
class DesktopGallery;
class DesktopShare;
class OpenCvPictures;
class FfmpegVideoPlayer;
class FfmpegVideoEncoder;
class SdlAudioPlayer;
class SqlitePreferenceStore;
class World;

struct DesktopSettings {
  std::string dataFolder;  // empty: $XDG_DATA_HOME/quillmark
  std::optional<PlatformKind> platformKind;  // to preview another platform's behaviour
  HttpClientSettings http;
  bool logToStderr = true;
  std::string logFile;  // empty: no log file
  std::string picturesFolder;  // the gallery's albums; empty: the user's pictures folder
  // Where the device reads connectivity and opens URLs; the system's by default.
  DesktopDevice::Paths devicePaths;
  MediaThreads threads;  // the video players' decoders and the encoder's
};

class DesktopPlatform {
 public:
  static Result<std::unique_ptr<DesktopPlatform>> create(const DesktopSettings& settings);
  DesktopPlatform(const DesktopPlatform&) = delete;
  DesktopPlatform& operator=(const DesktopPlatform&) = delete;
  // Saves the preference values still pending, as a normal quit does.
  ~DesktopPlatform();

  Platform& bundle() { return *bundle_; }
  DebugLog& log() { return log_; }
  DesktopDevice& device() { return *device_; }
  CurlHttpClient& http() { return *http_; }

  // Provides the bundle to world, polls HTTP and moves the video players on at the start
  // of every frame, and lets the device's quit end the world's loop.
  void attach(World& world);

  // Tracks through camera (null: no camera configured). The camera permission is granted
  // exactly when a camera is configured and opens; the engine opens it again at its start.
  // The engine must go before world does: call releaseTracking() first.
  void useCamera(World& world, std::unique_ptr<FrameSource> camera, TrackerSettings settings = {});
  void releaseTracking();
  ImageTrackingEngine* tracking() { return tracking_.get(); }

 private:
  DesktopPlatform() = default;

  DebugLog log_;
  std::unique_ptr<OpenCvPictures> pictures_;
  std::unique_ptr<CurlHttpClient> http_;
  std::unique_ptr<DesktopFiles> files_;
  std::unique_ptr<DiskPackageCache> packages_;
  std::unique_ptr<SqlitePreferenceStore> preferences_;
  std::unique_ptr<DesktopDevice> device_;
  std::unique_ptr<ImageTrackingEngine> tracking_;
  std::unique_ptr<DesktopGallery> gallery_;
  std::unique_ptr<DesktopShare> share_;
  std::unique_ptr<FfmpegVideoEncoder> videoEncoder_;
  std::unique_ptr<SdlAudioPlayer> audioPlayer_;
  std::unique_ptr<FfmpegVideoPlayer> videoPlayer_;        // the external one, with alpha packing
  std::unique_ptr<FfmpegVideoPlayer> engineVideoPlayer_;  // the engine's own
  std::unique_ptr<Platform> bundle_;
};

}  // namespace qm
