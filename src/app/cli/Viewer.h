#pragma once
// The viewer: the desktop services, the world with the viewer's scenes, the camera the
// tracking engine reads, and the compositor that draws every frame. A window or a file
// writer shows what it draws; the demo and `quillmark run` drive its frames.

#include "app/scenes/ArScene.h"
#include "engine/Clock.h"
#include "engine/Keyboard.h"
#include "engine/Pointer.h"
#include "engine/Result.h"
#include "engine/World.h"
#include "desktop/DesktopPlatform.h"

#include <memory>

namespace qm {

class Compositor;
class SdlWindow;

struct ViewerOptions {
  DesktopSettings desktop;
  ArSceneSettings scene;
  std::unique_ptr<FrameSource> camera;  // null: no camera (the permission stays refused)
  TrackerSettings tracker;
  ScreenSize screen{1280, 720};
  Clock* clock = nullptr;  // not owned; null: the real clock
};

class Viewer {
 public:
  static Result<std::unique_ptr<Viewer>> create(ViewerOptions options);
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;
  // Releases the tracking engine and the compositor before the world, then the services;
  // pending preferences are saved.
  ~Viewer();

  World& world() { return *world_; }
  DesktopPlatform& platform() { return *platform_; }
  Pointer& pointer() { return pointer_; }
  Keyboard& keyboard() { return keyboard_; }
  Compositor& compositor() { return *compositor_; }

  // Shows the frames in a window from now on, with its mouse, touch and keys as input; the
  // error says why there is none (no display, say).
  Status openWindow(const std::string& title);
  bool hasWindow() const { return window_ != nullptr; }

  // Loads the first scene, the loading scene, which brings in the AR scene.
  void start();
  // One frame of the world; the compositor draws it in its render step, and the window,
  // if any, shows it after taking the user's input.
  void frame();
  // The world asked to quit, or the window was closed.
  bool quitRequested() const;

 private:
  Viewer() = default;

  RealClock realClock_;
  std::unique_ptr<DesktopPlatform> platform_;
  Pointer pointer_;
  Keyboard keyboard_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Compositor> compositor_;
  std::unique_ptr<SdlWindow> window_;
  bool windowClosed_ = false;
};

}  // namespace qm
