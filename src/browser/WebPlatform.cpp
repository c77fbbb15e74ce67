#include "browser/WebPlatform.h"

#include "engine/World.h"
#include "services/packages/DiskPackageCache.h"
#include "browser/PageNotes.h"
#include "browser/camera/WebCamera.h"
#include "browser/device/WebDevice.h"
#include "browser/gallery/WebGallery.h"
#include "browser/media/WebAudioPlayer.h"
#include "browser/media/WebVideoPlayer.h"
#include "browser/net/FetchHttpClient.h"
#include "browser/pictures/StbPictures.h"
#include "browser/store/WebFiles.h"
#include "browser/store/FilePreferenceStore.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace {

// The page's own console line where it keeps one (it also keeps the lines for tests);
// the console's otherwise.
EM_JS(void, qm_console_line, (const char* line, int length), {
  var text = UTF8ToString(line, length);
  if (Module.qmLogLine) Module.qmLogLine(text);
  else console.log(text);
});

}  // namespace

namespace qm {

struct WebPlatform::Services {
  StbPictures pictures;
  std::unique_ptr<WebFiles> files;
  std::unique_ptr<FetchHttpClient> http;
  std::unique_ptr<FilePreferenceStore> preferences;
  std::unique_ptr<DiskPackageCache> packages;
  std::unique_ptr<WebDevice> device;
  std::unique_ptr<WebGallery> gallery;
  std::unique_ptr<WebShare> share;
  std::unique_ptr<WebAudioPlayer> audioPlayer;
  std::unique_ptr<WebVideoPlayer> videoPlayer;        // the external one, with alpha packing
  std::unique_ptr<WebVideoPlayer> engineVideoPlayer;  // the engine's own
};

Result<std::unique_ptr<WebPlatform>> WebPlatform::create(const WebSettings& settings) {
  std::unique_ptr<WebPlatform> p(new WebPlatform());
  p->log_.addSink([](std::string_view line) { qm_console_line(line.data(), static_cast<int>(line.size())); });
  p->services_ = std::make_unique<Services>();
  Services& s = *p->services_;

  s.files = std::make_unique<WebFiles>(settings.dataFolder);
  // A visit that ended mid-download leaves its temporary, and any save meanwhile put it in
  // the browser's storage: nothing else would take it away, and each visit would read it in.
  s.files->removeLeftTemporaries(p->log_);
  auto store = FilePreferenceStore::open(*s.files);
  if (!store)
    return Error{"cannot open the preference store " + std::string(FilePreferenceStore::kFileName) + ": " + store.error()};
  s.preferences = std::move(store).value();
  s.http = std::make_unique<FetchHttpClient>(s.pictures, *s.files);
  s.device = std::make_unique<WebDevice>(p->log_, settings.canvasSelector);
  p->device_ = s.device.get();
  p->bundle_ = std::make_unique<Platform>(Platform{p->log_, *s.http, *s.preferences, *s.files, s.pictures, *s.device});
  s.gallery = std::make_unique<WebGallery>(p->log_, *s.files, s.pictures);
  s.share = std::make_unique<WebShare>(p->log_, *s.files);
  s.audioPlayer = std::make_unique<WebAudioPlayer>(p->log_, *s.files);
  s.videoPlayer = std::make_unique<WebVideoPlayer>(p->log_, *s.files, "video player");
  s.engineVideoPlayer = std::make_unique<WebVideoPlayer>(p->log_, *s.files, "engine video player");
  p->bundle_->gallery = s.gallery.get();
  p->bundle_->share = s.share.get();
  p->bundle_->audioPlayer = s.audioPlayer.get();
  p->bundle_->videoPlayer = s.videoPlayer.get();
  p->bundle_->engineVideoPlayer = s.engineVideoPlayer.get();
  // No thread to read a package on: one is read in each frame's poll.
  s.packages = std::make_unique<DiskPackageCache>(*s.files, *s.http, s.pictures, p->log_, PackageLimits{},
                                                  PackageReading::OnTheFrame);
  p->bundle_->packages = s.packages.get();
  return p;
}

WebPlatform::~WebPlatform() {
  // What the user set is kept, as a normal quit keeps it; the client cancels its fetches.
  if (services_ && services_->preferences)
    if (Status saved = services_->preferences->save(); !saved)
      log_.write("<color=red>The preferences could not be saved: " + saved.error() + "</color>");
  tracking_.reset();
  bundle_.reset();
  services_.reset();
}

void WebPlatform::useCamera(World& world, TrackerSettings settings) {
  Services& s = *services_;
  tracking_ = std::make_unique<ImageTrackingEngine>(world, log_, *s.files, s.pictures, std::make_unique<WebCamera>(),
                                                    settings);
  bundle_->tracking = tracking_.get();
}

void WebPlatform::releaseTracking() {
  bundle_->tracking = nullptr;
  tracking_.reset();
}

void WebPlatform::attach(World& world) {
  world.provide(*bundle_);
  world.frameStarted.addListener([this] {
    Services& s = *services_;
    s.device->poll();
    s.http->poll();
    s.packages->poll();  // after the client, so that a finished download is read this frame
    s.gallery->poll();
    s.share->poll();
    s.audioPlayer->poll();
    s.videoPlayer->poll();
    s.engineVideoPlayer->poll();
    movePageNotesToLog(log_);
  });
  device_->setQuitHandler([&world] { world.requestQuit(); });
}

}  // namespace qm
