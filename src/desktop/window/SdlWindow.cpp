/*
 * Shows finished frames in an SDL window and turns SDL events into calls on the pointer, the
 * keyboard and the device. open builds the window and hooks it to the frame source, and from then
 * on each finished frame reaches show through that listener. Input moves only when the owner calls
 * pumpEvents, which drains the queue through handle and returns false once the window is closed.
 * Closing saves the preferences and tells the device to quit, while the SDL objects live on until
 * the destructor.
 */
#include "desktop/window/SdlWindow.h"

#include "engine/Keyboard.h"
#include "engine/Pointer.h"
#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "platform/ScreenFrames.h"
#include "desktop/device/DesktopDevice.h"

#include <SDL.h>

namespace qm {

Result<std::unique_ptr<SdlWindow>> SdlWindow::open(ScreenFrames& frames, Pointer& pointer, Keyboard& keyboard,
                                                   DesktopDevice& device, PreferenceStore& preferences,
                                                   DebugLog& log, WindowSettings settings) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const std::string error = std::string("the window cannot be opened: ") + SDL_GetError();
    log.write("<color=red>" + error + "</color>");
    return Error{error};
  }
  // Created right after SDL starts, so that every later return on failure runs the destructor,
  // which frees what exists and shuts the subsystems down.
  std::unique_ptr<SdlWindow> w(new SdlWindow(frames, pointer, keyboard, device, preferences, log));
  const Uint32 flags = SDL_WINDOW_SHOWN | (settings.resizable ? SDL_WINDOW_RESIZABLE : 0);
  w->window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                settings.size.width, settings.size.height, flags);
  if (w->window_) {
    // With vsync, presenting a frame may wait for the display's refresh.
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_PRESENTVSYNC);
    // Without a graphics driver the software renderer still shows the frames.
    if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!w->window_ || !w->renderer_) {
    // The message is read before w is destroyed, as the cleanup makes further SDL calls that could
    // replace it.
    const std::string error = std::string("the window cannot be opened: ") + SDL_GetError();
    log.write("<color=red>" + error + "</color>");
    return Error{error};
  }
  int width = 0, height = 0;
  // The system may grant another size than the one asked for, so the device is told the real one.
  SDL_GetWindowSize(w->window_, &width, &height);
  w->size_ = {width, height};
  device.setScreenSize(w->size_);
  // The screen saver follows the viewer's sleep setting while the window is up; SDL keeps
  // it off until told otherwise.
  const auto applySleep = [](SleepTimeout t) {
    if (t == SleepTimeout::NeverSleep) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  };
  applySleep(device.sleepTimeout());
  device.setSleepHandler(applySleep);
  // The listener keeps a bare pointer. Handing the unique_ptr to the caller does not move the
  // window, and the destructor removes the listener before the pointer goes stale.
  SdlWindow* self = w.get();
  w->frameHook_ = frames.frameFinished.addListener([self](const PicturePtr& frame) {
    if (frame) self->show(*frame);
  });
  return w;
}

// Keeps references only, so all six objects must outlive the window. The SDL work is left to open,
// which can return an error.
SdlWindow::SdlWindow(ScreenFrames& frames, Pointer& pointer, Keyboard& keyboard, DesktopDevice& device,
                     PreferenceStore& preferences, DebugLog& log)
    : frames_(frames), pointer_(pointer), keyboard_(keyboard), device_(device), preferences_(preferences), log_(log) {}

// Also runs on a half-built window, hence the null checks. The callbacks go first so that no frame
// reaches a dying window. The texture goes before its renderer, because destroying a renderer
// frees its textures too.
SdlWindow::~SdlWindow() {
  device_.setSleepHandler(nullptr);
  if (frameHook_) frames_.frameFinished.removeListener(frameHook_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Stops at the event that closes the window; what is queued behind it is not handled.
bool SdlWindow::pumpEvents() {
  SDL_Event event;
  while (!closed_ && SDL_PollEvent(&event)) handle(event);
  return !closed_;
}

// In a window 600 high, SDL's top left pixel (0, 0) becomes (0.5, 599.5) and (10, 599) becomes
// (10.5, 0.5).
Vec2 SdlWindow::toScreen(float x, float y) const {
  // SDL counts from the top left; the engine from the bottom left, at pixel centres.
  return {x + 0.5f, static_cast<float>(size_.height) - (y + 0.5f)};
}

void SdlWindow::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      close();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        close();
      } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESIZED) {
        // data1 and data2 are the new width and height. One resize can send both events; the
        // second just repeats the values. toScreen uses the new height from the next event on.
        size_ = {event.window.data1, event.window.data2};
        device_.setScreenSize(size_);
      }
      break;
    // Touches also arrive as mouse events; they are taken as touches only.
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.which == SDL_TOUCH_MOUSEID) break;
      if (event.button.button == SDL_BUTTON_LEFT) pointer_.press(toScreen(float(event.button.x), float(event.button.y)));
      if (event.button.button == SDL_BUTTON_RIGHT)
        pointer_.pressRight(toScreen(float(event.button.x), float(event.button.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID) break;
      if (event.button.button == SDL_BUTTON_LEFT) {
        // release takes no position, so the pointer is moved to where the button came up first.
        pointer_.moveTo(toScreen(float(event.button.x), float(event.button.y)));
        pointer_.release();
      }
      if (event.button.button == SDL_BUTTON_RIGHT) pointer_.releaseRight();
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which != SDL_TOUCH_MOUSEID) pointer_.moveTo(toScreen(float(event.motion.x), float(event.motion.y)));
      break;
    case SDL_MOUSEWHEEL: {
      // Smooth wheels and touchpads report fractions in preciseY; the whole notches serve when it
      // is zero.
      float notches = event.wheel.preciseY != 0 ? event.wheel.preciseY : float(event.wheel.y);
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      pointer_.scroll(notches);
      break;
    }
    case SDL_FINGERDOWN: {
      // SDL gives finger positions as fractions of the window: x = 0.25 in a window 800 wide is
      // 200, and toScreen makes it 200.5.
      const Vec2 at = toScreen(event.tfinger.x * size_.width, event.tfinger.y * size_.height);
      // The first finger down acts as the main pointer and the next as the second; further ones
      // are ignored while both places are taken.
      if (!primaryFinger_) {
        primaryFinger_ = event.tfinger.fingerId;
        pointer_.press(at);
      } else if (!secondFinger_) {
        secondFinger_ = event.tfinger.fingerId;
        pointer_.pressSecond(at);
      }
      break;
    }
    case SDL_FINGERMOTION: {
      const Vec2 at = toScreen(event.tfinger.x * size_.width, event.tfinger.y * size_.height);
      // An empty optional equals no finger id, so fingers without a role fall through both tests.
      if (primaryFinger_ == event.tfinger.fingerId) pointer_.moveTo(at);
      if (secondFinger_ == event.tfinger.fingerId) pointer_.moveSecondTo(at);
      break;
    }
    case SDL_FINGERUP: {
      const Vec2 at = toScreen(event.tfinger.x * size_.width, event.tfinger.y * size_.height);
      if (primaryFinger_ == event.tfinger.fingerId) {
        // A second finger still down keeps its role; the next finger to land becomes the primary
        // one.
        primaryFinger_.reset();
        pointer_.moveTo(at);
        pointer_.release();
      } else if (secondFinger_ == event.tfinger.fingerId) {
        secondFinger_.reset();
        pointer_.moveSecondTo(at);
        pointer_.releaseSecond();
      }
      break;
    }
    case SDL_KEYDOWN:
      // Held keys repeat their key-down event; only the first counts as a press.
      if (!event.key.repeat) keyboard_.press(SDL_GetKeyName(event.key.keysym.sym));
      break;
    case SDL_KEYUP:
      keyboard_.release(SDL_GetKeyName(event.key.keysym.sym));
      break;
    case SDL_TEXTINPUT:
      keyboard_.type(event.text.text);
      break;
    default:
      break;
  }
}

void SdlWindow::close() {
  if (closed_) return;
  // Set before anything else, so a second close event, such as the SDL_QUIT that follows closing
  // the last window, does nothing. A failed save does not keep the window open.
  closed_ = true;
  // What the user set is kept even when the app does not get to shut down in order.
  if (Status saved = preferences_.save(); !saved)
    log_.write("<color=red>The preferences could not be saved on closing: " + saved.error() + "</color>");
  device_.quit();
}

// Takes only three-channel frames, to match the RGB24 texture, and keeps that texture until the
// frame size changes.
void SdlWindow::show(const Picture& frame) {
  if (closed_ || !frame.valid() || frame.channels != 3) return;
  if (!texture_ || textureSize_.width != frame.width || textureSize_.height != frame.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                 frame.height);
    textureSize_ = {frame.width, frame.height};
    if (!texture_) {
      // Creation is tried again with every frame, but the failure is logged only once.
      if (!showFailed_)
        log_.write(std::string("<color=red>The window cannot show the frames: ") + SDL_GetError() + "</color>");
      showFailed_ = true;
      textureSize_ = {};
      return;
    }
  }
  // The last argument is bytes per row, with no padding: 1920 for a frame 640 wide.
  SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), frame.width * 3);
  SDL_RenderClear(renderer_);
  // Null rectangles stretch the whole frame over the whole window, whatever their sizes.
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

}  // namespace qm
