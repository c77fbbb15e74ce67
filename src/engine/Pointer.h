#pragma once
// The primary pointer: the first touch, or the left mouse button. The window reports it
// between frames and components read it during a frame. A press or a release counts in
// the frame after it was reported, so a tap that goes down and up between two frames still
// shows as a press (and a release) in the next one.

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

  // The components' side.
  Vec2 position() const { return position_; }
  bool isDown() const { return down_; }
  bool wentDownThisFrame() const { return downFrame_ != 0 && downFrame_ == currentFrame(); }
  bool wentUpThisFrame() const { return upFrame_ != 0 && upFrame_ == currentFrame(); }

 private:
  std::uint64_t currentFrame() const;

  World* world_ = nullptr;
  Vec2 position_{0, 0};
  bool down_ = false;
  // The frames in which the last press and release count; 0 for none, since the first
  // frame is frame 1.
  std::uint64_t downFrame_ = 0;
  std::uint64_t upFrame_ = 0;
};

}  // namespace qm
