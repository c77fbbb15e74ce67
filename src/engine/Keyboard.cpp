/*
 * Records window events between frames and answers questions about them during a frame. Presses
 * and typed text are stamped with the current frame count plus one, and the queries compare that
 * stamp with the running frame, so nothing has to be reset when a frame ends.
 */
#include "engine/Keyboard.h"

#include "engine/World.h"

namespace qm {

void Keyboard::attach(World& world) {
  world_ = &world;
  world.provide<Keyboard>(*this);
}

std::uint64_t Keyboard::currentFrame() const { return world_ ? world_->time().frameCount : 0; }

void Keyboard::press(const std::string& key) {
  KeyState& k = keys_[key];
  if (k.down) return;  // held keys repeat; a repeat is no new press
  k.down = true;
  k.downFrame = currentFrame() + 1;
  keyPressed.invoke(key);
}

void Keyboard::release(const std::string& key) {
  // downFrame is kept, so a key tapped between two frames still counts as pressed in the next.
  if (auto it = keys_.find(key); it != keys_.end()) it->second.down = false;
}

void Keyboard::type(const std::string& text) {
  const std::uint64_t next = currentFrame() + 1;
  // The first text for a new frame drops the old one; later text is appended, so "a" then "b"
  // before the same frame gives "ab".
  if (typedFrame_ != next) {
    typedFrame_ = next;
    typed_.clear();
  }
  typed_ += text;
}

bool Keyboard::isDown(const std::string& key) const {
  auto it = keys_.find(key);
  return it != keys_.end() && it->second.down;
}

bool Keyboard::wentDownThisFrame(const std::string& key) const {
  auto it = keys_.find(key);
  return it != keys_.end() && it->second.downFrame != 0 && it->second.downFrame == currentFrame();
}

}  // namespace qm
