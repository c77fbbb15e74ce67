#pragma once
// The page's pointers and keys into the engine's pointer and keyboard, as the desktop
// window hands over its own:
//
//   mouse's left button, pen, first finger -> the primary pointer (taps, drags, swipes)
//   mouse's right button                   -> the pointer's right button (turning content)
//   a second finger                        -> the pointer's second touch (pinch, turn)
//   wheel                                  -> the pointer's scroll notches
//   keys and typed text                    -> the keyboard
//
// The page gives positions in pixels of the composed frame from its top left; the engine
// takes them from the bottom left, y up, at pixel centres. Pointer ids are the browser's.

#include "engine/Math.h"

#include <functional>
#include <optional>
#include <string>

namespace qm {

class Keyboard;
class Pointer;

class PageInput {
 public:
  // frameHeight tells the height of the frame the page shows now.
  PageInput(Pointer& pointer, Keyboard& keyboard, std::function<int()> frameHeight);

  // button: the browser's (0 the main one, 2 the right one of a mouse).
  void pointerDown(int id, int button, Vec2 at);
  void pointerMove(int id, Vec2 at);
  void pointerUp(int id, int button, Vec2 at);
  // The browser took the pointer away: its touch ends where it was last, and taps nothing.
  void pointerCancel(int id);
  void wheel(float notches);
  void key(bool down, const std::string& name);
  void type(const std::string& text);

 private:
  Vec2 toScreen(Vec2 at) const;

  Pointer& pointer_;
  Keyboard& keyboard_;
  std::function<int()> frameHeight_;
  std::optional<int> primary_, second_, right_;
};

}  // namespace qm
