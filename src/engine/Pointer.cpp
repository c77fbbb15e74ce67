#include "engine/Pointer.h"

#include "engine/World.h"

namespace qm {

void Pointer::attach(World& world) {
  world_ = &world;
  world.provide<Pointer>(*this);
}

std::uint64_t Pointer::currentFrame() const { return world_ ? world_->time().frameCount : 0; }

void Pointer::press(Vec2 screenPosition) {
  position_ = screenPosition;
  if (down_) return;
  down_ = true;
  downFrame_ = currentFrame() + 1;
}

void Pointer::release() {
  if (!down_) return;
  down_ = false;
  upFrame_ = currentFrame() + 1;
}

}  // namespace qm
