#pragma once
// Every browser service, made and owned together, and the Platform bundle over them, as
// the desktop's DesktopPlatform does on its side.
//
//   auto platform = WebPlatform::create(settings);   // once the data folder is loaded
//   if (!platform) { show(platform.error()); return; }
//   (*platform)->attach(world);
//
// Its debug log goes to the page's console (Module.qmLogLine where the page sets one),
// each line unchanged. The browser answers later than it is asked; what it answered is
// handed over at the start of each frame, in the services' polls.

#include "engine/Result.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "services/tracking/ImageTrackingEngine.h"

#include <memory>
#include <string>

namespace qm {

class World;
class WebDevice;

struct WebSettings {
  std::string canvasSelector = "#screen";  // the page's canvas, whose size is the screen's
  std::string dataFolder = "/quillmark";   // loaded from the browser's storage beforehand
};

class WebPlatform {
 public:
  static Result<std::unique_ptr<WebPlatform>> create(const WebSettings& settings);
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;
  // Saves the preference values still pending, as a normal quit does.
  ~WebPlatform();

  Platform& bundle() { return *bundle_; }
  DebugLog& log() { return log_; }
  WebDevice& device() { return *device_; }

  // Provides the bundle to world, hands over what the browser answered at the start of
  // every frame, and lets the device's quit end the world's loop.
  void attach(World& world);

  // Tracks through the browser's camera, whose stream the device's permission opens. The
  // engine must go before world does: call releaseTracking() first.
  void useCamera(World& world, TrackerSettings settings = {});
  void releaseTracking();
  ImageTrackingEngine* tracking() { return tracking_.get(); }

 private:
  WebPlatform() = default;
  struct Services;

  DebugLog log_;
  std::unique_ptr<Services> services_;
  WebDevice* device_ = nullptr;  // in services_
  std::unique_ptr<ImageTrackingEngine> tracking_;
  std::unique_ptr<Platform> bundle_;
};

}  // namespace qm
