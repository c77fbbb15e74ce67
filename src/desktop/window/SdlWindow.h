#pragma once
// The viewer's window on SDL2: it shows each composed frame and turns the user's input
// into the engine's pointer and keyboard.
//
//   left mouse button, first finger   -> the primary pointer (taps, drags, swipes)
//   right mouse button                -> the pointer's right button (turning content)
//   a second finger                   -> the pointer's second touch (pinch, turn)
//   mouse wheel                       -> the pointer's scroll notches
//   keys and typed text               -> the keyboard
//   resizing                          -> the device's screen size (the compositor follows)
//   closing                           -> preferences saved, then the device's quit
//
// Positions go to the engine in screen pixels from the bottom left, y up. The app pumps the
// window's events before each frame.

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Picture.h"
#include "engine/Result.h"
#include "platform/Device.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

namespace qm {

class DebugLog;
class DesktopDevice;
class Keyboard;
class Pointer;
class PreferenceStore;
class ScreenFrames;

struct WindowSettings {
  std::string title = "Quillmark";
  ScreenSize size{1280, 720};
  bool resizable = true;
};

class SdlWindow {
 public:
  // Opens the window and shows every frame that frames finishes from then on. Fails when
  // no video driver can make a window (no display: run headless instead).
  static Result<std::unique_ptr<SdlWindow>> open(ScreenFrames& frames, Pointer& pointer, Keyboard& keyboard,
                                                 DesktopDevice& device, PreferenceStore& preferences,
                                                 DebugLog& log, WindowSettings settings = {});
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  ~SdlWindow();

  // Handles every event that is waiting. False once the window was closed.
  bool pumpEvents();
  bool closed() const { return closed_; }
  ScreenSize size() const { return size_; }

  // One event, as pumpEvents handles it; for tests and for events the app makes itself.
  void handle(const SDL_Event& event);

 private:
  SdlWindow(ScreenFrames& frames, Pointer& pointer, Keyboard& keyboard, DesktopDevice& device,
            PreferenceStore& preferences, DebugLog& log);
  void show(const Picture& frame);
  Vec2 toScreen(float x, float y) const;
  void close();

  ScreenFrames& frames_;
  Pointer& pointer_;
  Keyboard& keyboard_;
  DesktopDevice& device_;
  PreferenceStore& preferences_;
  DebugLog& log_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  ScreenSize textureSize_;
  ScreenSize size_;
  std::optional<std::int64_t> primaryFinger_, secondFinger_;
  bool closed_ = false;
  bool showFailed_ = false;  // said once, not every frame
  ListenerId frameHook_ = 0;
};

}  // namespace qm
