/*
 * Wires the platform, world, input devices and compositor into one viewer and drives it frame by
 * frame. create must succeed first, start then loads the opening scene, and frame is called
 * repeatedly until quitRequested turns true. The window is optional: without one, frame skips
 * event handling and still advances the world.
 */
#include "app/cli/Viewer.h"

#include "app/scenes/ViewerTeardown.h"
#include "desktop/window/SdlWindow.h"
#include "render/Compositor.h"
#include "shell/ExitApp.h"

namespace qm {

Result<std::unique_ptr<Viewer>> Viewer::create(ViewerOptions options) {
  std::unique_ptr<Viewer> v(new Viewer());
  auto platform = DesktopPlatform::create(options.desktop);
  // Returning here destroys a Viewer whose platform, world and compositor are still null, and the
  // destructor passes them to releaseViewer in that state.
  if (!platform) return Error{platform.error()};
  v->platform_ = std::move(platform).value();
  v->platform_->device().setScreenSize(options.screen);

  v->world_ = std::make_unique<World>(options.clock ? *options.clock : v->realClock_);
  World& world = *v->world_;
  v->platform_->attach(world);
  v->pointer_.attach(world);
  v->keyboard_.attach(world);

  // The compositor gives the scene's camera the camera image's field of view each frame.
  const ArSceneSettings scene = options.scene;
  v->platform_->useCamera(world, std::move(options.camera), options.tracker);
  v->compositor_ = std::make_unique<Compositor>(world, screenSizeOf(v->platform_->device()), v->platform_->log().writer());
  // The lambda keeps a raw platform pointer, so it must not run once the platform is gone. It asks
  // for the engine on each call because tracking() can be null, which yields a default view.
  v->compositor_->setCamera([platform = v->platform_.get()] {
    const ImageTrackingEngine* tracking = platform->tracking();
    return tracking ? tracking->cameraView() : CameraView{};
  });
  v->platform_->bundle().screen = v->compositor_.get();
  registerViewerScenes(world, scene);
  return v;
}

Viewer::~Viewer() { releaseViewer(window_, platform_.get(), compositor_, world_); }

void Viewer::start() { world_->loadScene(0); }

Status Viewer::openWindow(const std::string& title) {
  const ScreenSize size = platform_->device().screenSize();
  auto w = SdlWindow::open(*compositor_, pointer_, keyboard_, platform_->device(), platform_->bundle().preferences,
                           platform_->log(), WindowSettings{title, size, true});
  if (!w) return Error{w.error()};
  window_ = std::move(w).value();
  return Status::success();
}

void Viewer::frame() {
  // windowClosed_ is tested before pumping, so a closed window is not pumped again and Quit is
  // sent only once.
  if (window_ && !windowClosed_ && !window_->pumpEvents()) {
    windowClosed_ = true;
    // The close button quits as the scene's own Quit does, so that what must be finished
    // first (a recording) is finished before the loop ends.
    for (ExitApp* exit : world_->findAll<ExitApp>()) exit->Quit();
  }
  world_->frame();
}

bool Viewer::quitRequested() const { return windowClosed_ || world_->quitRequested(); }

}  // namespace qm
