#pragma once
// The primary pointer: the first touch, or the left mouse button. The window reports it
// between frames and components read it during a frame. A press or a release counts in
// the frame after it was reported, so a tap that goes down and up between two frames still
// shows as a press (and a release) in the next one.
//
// Beside it: a second touch, for two-finger gestures (pinch, turn), and the mouse wheel.

#include "engine/Math.h"

#include <cstdint>

namespace qm {

class World;

class Pointer {
 public:
  // Serves world as its pointer (world.findService<Pointer>()) from then on; the pointer
  // outlives the world.
  void attach(World& world);

  // The window's side. Positions are screen pixels from the bottom left corner, y up.
  void moveTo(Vec2 screenPosition) { position_ = screenPosition; }
  void press(Vec2 screenPosition);
  void release();
  // The touch was taken away before it ended (the system claimed it): the pointer is up,
  // but with no release, so nothing that acts on a release acts on it: no tap, swipe or
  // link. A drag ends.
  void cancel() { down_ = false; }
  void pressSecond(Vec2 screenPosition);
  void moveSecondTo(Vec2 screenPosition) { second_ = screenPosition; }
  void releaseSecond() { secondDown_ = false; }
  // Wheel notches, positive away from the user; they count in the next frame, summed.
  void scroll(float notches);
  // The right mouse button, at the mouse's position (the primary pointer's).
  void pressRight(Vec2 screenPosition) {
    position_ = screenPosition;
    rightDown_ = true;
  }
  void releaseRight() { rightDown_ = false; }

  // The components' side.
  Vec2 position() const { return position_; }
  bool isDown() const { return down_; }
  bool wentDownThisFrame() const { return downFrame_ != 0 && downFrame_ == currentFrame(); }
  bool wentUpThisFrame() const { return upFrame_ != 0 && upFrame_ == currentFrame(); }
  // How far the pointer moved between the beginnings of the previous frame and this one.
  Vec2 delta() const { return frameStart_ - previousFrameStart_; }
  bool secondIsDown() const { return secondDown_; }
  Vec2 secondPosition() const { return second_; }
  // The wheel notches of this frame.
  float scrollDelta() const { return scrollFrame_ == currentFrame() ? scroll_ : 0.0f; }
  bool rightIsDown() const { return rightDown_; }

 private:
  std::uint64_t currentFrame() const;

  World* world_ = nullptr;
  Vec2 position_{0, 0};
  bool down_ = false;
  // The frames in which the last press and release count; 0 for none, since the first
  // frame is frame 1.
  std::uint64_t downFrame_ = 0;
  std::uint64_t upFrame_ = 0;
  Vec2 frameStart_{0, 0};  // the position when this frame began
  Vec2 previousFrameStart_{0, 0};
  Vec2 second_{0, 0};
  bool secondDown_ = false;
  bool rightDown_ = false;
  float scroll_ = 0;
  std::uint64_t scrollFrame_ = 0;
};

}  // namespace qm
