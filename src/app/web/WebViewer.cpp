/*
 * Builds the browser viewer and runs it frame by frame. create() makes the platform services, the
 * world, the compositor, the canvas view and the input in that order, because the later ones hold
 * references to the earlier. After it, start() loads scene 0 and each frame() call steps the world
 * once. Input positions and shownRect() both go by the height of the compositor's last finished
 * frame.
 */
#include "app/web/WebViewer.h"

#include "app/scenes/SceneQueries.h"
#include "app/scenes/ViewerTeardown.h"
#include "app/web/PageView.h"
#include "engine/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "browser/device/WebDevice.h"
#include "render/Compositor.h"

namespace qm {

Result<std::unique_ptr<WebViewer>> WebViewer::create(WebViewerOptions options) {
  std::unique_ptr<WebViewer> v(new WebViewer());
  auto platform = WebPlatform::create(options.web);
  if (!platform) return Error{platform.error()};
  v->platform_ = std::move(platform).value();

  v->world_ = std::make_unique<World>(v->clock_);
  World& world = *v->world_;
  v->platform_->attach(world);
  v->pointer_.attach(world);
  v->keyboard_.attach(world);

  // The compositor gives the scene's camera the camera image's field of view each frame.
  v->platform_->useCamera(world);
  v->compositor_ = std::make_unique<Compositor>(world, screenSizeOf(v->platform_->device()), v->platform_->log().writer());
  // The engine is looked up on each call instead of captured, so once releaseTracking() has
  // dropped it the compositor gets a default CameraView, not a dangling pointer.
  v->compositor_->setCamera([platform = v->platform_.get()] {
    const ImageTrackingEngine* tracking = platform->tracking();
    return tracking ? tracking->cameraView() : CameraView{};
  });
  v->platform_->bundle().screen = v->compositor_.get();
  v->view_ = std::make_unique<PageView>(*v->compositor_);
  Compositor& compositor = *v->compositor_;
  // Positions come on the frame the page shows, the last one finished.
  v->input_ = std::make_unique<PageInput>(v->pointer_, v->keyboard_, [&compositor] {
    const PicturePtr shown = compositor.finishedFrame();
    // Until a first frame is finished, the compositor's own frame size stands in.
    return shown ? shown->height : compositor.frameSize().height;
  });
  registerViewerScenes(world, options.scene);
  return v;
}

WebViewer::~WebViewer() { releaseViewer(view_, platform_.get(), compositor_, world_); }

bool WebViewer::wantsText() const {
  for (EventSystem* events : world_->findAll<EventSystem>())
    if (events->focusedField()) return true;
  return false;
}

bool WebViewer::shownRect(const std::string& name, float out[4]) {
  SceneObject* o = shownObject(*world_, name);
  const RectTransform* rt = o ? o->getComponent<RectTransform>() : nullptr;
  const PicturePtr shown = compositor_->finishedFrame();
  if (!rt || !shown) return false;
  const Rect r = rt->rect();
  out[0] = r.min.x;
  // Turns y over, from the rect's bottom-left origin to the page's top-left: in a frame 480 high,
  // a rect from y 100 with height 50 starts at 480 - 150 = 330.
  out[1] = static_cast<float>(shown->height) - (r.min.y + r.size.y);
  out[2] = r.size.x;
  out[3] = r.size.y;
  return true;
}

void WebViewer::start() { world_->loadScene(0); }

void WebViewer::frame() { world_->frame(); }

}  // namespace qm
