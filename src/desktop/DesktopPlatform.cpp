/*
 * Builds the desktop services in the order in which they depend on each other, then ties them to a
 * world. The log, the data folder and the preference store come first, because a failure there
 * ends create; the later services take references to the earlier ones. The bundle only points at
 * objects owned here, so it is of no use once this platform is gone. useCamera adds the tracking
 * engine to the bundle, attach gives the bundle to the world and drives the polled services from
 * its frames, and releaseTracking takes the engine out again.
 */
#include "desktop/DesktopPlatform.h"

#include "engine/World.h"
#include "services/packages/DiskPackageCache.h"
#include "desktop/LogSinks.h"
#include "desktop/gallery/DesktopGallery.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/media/FfmpegVideoEncoder.h"
#include "desktop/media/FfmpegVideoPlayer.h"
#include "desktop/media/SdlAudioPlayer.h"
#include "desktop/store/DesktopFiles.h"
#include "desktop/store/SqlitePreferenceStore.h"

namespace qm {

Result<std::unique_ptr<DesktopPlatform>> DesktopPlatform::create(const DesktopSettings& settings) {
  // The constructor is private, so make_unique cannot be used here. On an early error return p
  // destroys what was built so far; the destructor copes, since resetting an empty pointer does
  // nothing.
  std::unique_ptr<DesktopPlatform> p(new DesktopPlatform());
  if (settings.logToStderr) p->log_.addSink(stderrLogSink());
  if (!settings.logFile.empty()) {
    auto file = FileLogSink::open(settings.logFile, FileLogSink::Stamps::Utc);
    if (!file) return Error{"cannot open the log file: " + file.error()};
    p->log_.addSink(*file);
  }

  auto folder = DesktopFiles::resolveDataFolder(settings.dataFolder);
  if (!folder) return Error{"cannot use the data folder: " + folder.error()};
  p->files_ = std::make_unique<DesktopFiles>(*folder);
  // A run that was killed mid-write leaves its temporaries; nothing else would ever take
  // them away.
  p->files_->removeLeftTemporaries(p->log_);

  const std::string storePath = *folder + "/" + SqlitePreferenceStore::kFileName;
  auto store = SqlitePreferenceStore::open(storePath, &p->log_);
  if (!store)
    return Error{"cannot open the preference store " + storePath + ": " + store.error() +
                 " (move the file away to start with fresh preferences)"};
  p->preferences_ = std::move(store).value();

  p->pictures_ = std::make_unique<OpenCvPictures>();
  p->http_ = std::make_unique<CurlHttpClient>(*p->pictures_, settings.http);
  p->device_ = std::make_unique<DesktopDevice>(p->log_, settings.devicePaths);
  if (settings.platformKind) p->device_->setPlatformKind(*settings.platformKind);
  // These six services must exist before the bundle is built over them. The others are pointers in
  // the bundle, each filled in below once its service has been made.
  p->bundle_ = std::make_unique<Platform>(
      Platform{p->log_, *p->http_, *p->preferences_, *p->files_, *p->pictures_, *p->device_});
  p->gallery_ = std::make_unique<DesktopGallery>(p->log_, *p->pictures_, DesktopGallery::Settings{settings.picturesFolder});
  // The folders shown for shares live in the data folder, one for each share.
  p->share_ = std::make_unique<DesktopShare>(*folder + "/shared");
  p->videoEncoder_ = std::make_unique<FfmpegVideoEncoder>(p->log_, settings.threads.encoder);
  p->bundle_->gallery = p->gallery_.get();
  p->bundle_->share = p->share_.get();
  p->bundle_->videoEncoder = p->videoEncoder_.get();
  p->audioPlayer_ = std::make_unique<SdlAudioPlayer>(p->log_);
  p->bundle_->audioPlayer = p->audioPlayer_.get();
  p->videoPlayer_ = std::make_unique<FfmpegVideoPlayer>(p->log_, "video player", settings.threads.content);
  p->engineVideoPlayer_ = std::make_unique<FfmpegVideoPlayer>(p->log_, "engine video player", settings.threads.content);
  p->bundle_->videoPlayer = p->videoPlayer_.get();
  p->bundle_->engineVideoPlayer = p->engineVideoPlayer_.get();
  p->packages_ = std::make_unique<DiskPackageCache>(*p->files_, *p->http_, *p->pictures_, p->log_);
  p->bundle_->packages = p->packages_.get();
  return p;
}

// What is not reset by hand goes afterwards in reverse order of declaration, so log_, declared
// first, outlives every service that writes to it.
DesktopPlatform::~DesktopPlatform() {
  // The preference store saves what is pending when it goes; the client stops its
  // transfers and removes their temporary files.
  tracking_.reset();
  bundle_.reset();
  http_.reset();
  preferences_.reset();
}

// The trial open only finds out whether the camera works. With a null or failing camera the engine
// is still made and put in the bundle; the device then reports the camera as unavailable.
void DesktopPlatform::useCamera(World& world, std::unique_ptr<FrameSource> camera, TrackerSettings settings) {
  bool opens = false;
  if (camera) {
    Status opened = camera->open();
    opens = opened.ok();
    if (!opens) log_.write("<color=red>The camera cannot be opened: " + opened.error() + "</color>");
  }
  device_->setCameraAvailable(opens);
  tracking_ = std::make_unique<ImageTrackingEngine>(world, log_, *files_, *pictures_, std::move(camera), settings);
  bundle_->tracking = tracking_.get();
}

// The bundle's pointer is cleared before the engine is destroyed, so that nobody can reach a dead
// engine through it.
void DesktopPlatform::releaseTracking() {
  bundle_->tracking = nullptr;
  tracking_.reset();
}

// The listener and the quit handler keep this platform and world by reference, so both must stay
// alive for as long as either can be called.
void DesktopPlatform::attach(World& world) {
  world.provide(*bundle_);
  world.frameStarted.addListener([this, &world] {
    http_->poll();
    packages_->poll();  // after the client, so that a finished download is read this frame
    gallery_->poll();
    share_->poll();
    // Play positions follow the world's frame time.
    videoPlayer_->advance(world.time().deltaTime);
    engineVideoPlayer_->advance(world.time().deltaTime);
  });
  device_->setQuitHandler([&world] { world.requestQuit(); });
}

}  // namespace qm
