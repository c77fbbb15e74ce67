#pragma once
// The viewer in a browser page: the web services, the world with the viewer's scenes, the
// tracking engine on the browser's camera, the compositor that draws every frame and the
// page's canvas that shows it, with the page's pointers and keys as input. The page's
// animation frames drive its frames; nothing in it waits.

#include "app/scenes/ArScene.h"
#include "app/web/PageInput.h"
#include "engine/Clock.h"
#include "engine/Keyboard.h"
#include "engine/Pointer.h"
#include "engine/Result.h"
#include "engine/World.h"
#include "browser/WebPlatform.h"

#include <memory>
#include <string>

namespace qm {

class Compositor;
class PageView;

struct WebViewerOptions {
  ArSceneSettings scene;
  WebSettings web;  // the page's canvas and the data folder kept in the browser's storage
};

class WebViewer {
 public:
  // The data folder must have been loaded from the browser's storage first.
  static Result<std::unique_ptr<WebViewer>> create(WebViewerOptions options);
  WebViewer(const WebViewer&) = delete;
  WebViewer& operator=(const WebViewer&) = delete;
  // Releases the tracking engine and the compositor before the world, then the services.
  ~WebViewer();

  World& world() { return *world_; }
  PageInput& input() { return *input_; }
  // Whether the user's focus is in a text field, so that the page brings up a keyboard.
  bool wantsText() const;
  // Where the first object of that name on show is drawn, in pixels of the frame shown
  // from its top left (x, y, width, height); false when none is on show. For the page's
  // tests, which tap what a person would see.
  bool shownRect(const std::string& name, float out[4]);

  // Loads the first scene, the loading scene, which brings in the AR scene.
  void start();
  // One frame of the world; the compositor draws it and the canvas shows it.
  void frame();
  bool quitRequested() const { return world_->quitRequested(); }

 private:
  WebViewer() = default;

  RealClock clock_;
  std::unique_ptr<WebPlatform> platform_;
  Pointer pointer_;
  Keyboard keyboard_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Compositor> compositor_;
  std::unique_ptr<PageView> view_;
  std::unique_ptr<PageInput> input_;
};

}  // namespace qm
