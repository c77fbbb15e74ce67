/*
 * Keeps the latest pointer state from the window and stamps primary presses, releases and wheel
 * turns with the frame in which they count. The second touch has no stamp, so its state shows at
 * once.
 */
#include "engine/Pointer.h"

#include "engine/World.h"

namespace qm {

void Pointer::attach(World& world) {
  world_ = &world;
  world.provide<Pointer>(*this);
  world.frameStarted.addListener([this] {
    // The order matters: start positions of 10 and then 14 along an axis give a delta of 4.
    previousFrameStart_ = frameStart_;
    frameStart_ = position_;
  });
}

std::uint64_t Pointer::currentFrame() const { return world_ ? world_->time().frameCount : 0; }

void Pointer::press(Vec2 screenPosition) {
  position_ = screenPosition;
  if (down_) return;
  down_ = true;
  downFrame_ = currentFrame() + 1;
}

void Pointer::release() {
  // After cancel the pointer is already up, so a late release leaves no stamp.
  if (!down_) return;
  down_ = false;
  upFrame_ = currentFrame() + 1;
}

void Pointer::pressSecond(Vec2 screenPosition) {
  second_ = screenPosition;
  secondDown_ = true;
}

void Pointer::scroll(float notches) {
  const std::uint64_t next = currentFrame() + 1;
  if (scrollFrame_ != next) {
    scrollFrame_ = next;
    scroll_ = 0;
  }
  scroll_ += notches;
}

}  // namespace qm
