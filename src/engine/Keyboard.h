#pragma once
// The keyboard, as the window reports it between frames. Keys are named as the window's
// system names them ("Escape", "Space", "Return", "A", "F12", "Left"); a key that goes down
// or up counts in the frame after it was reported, as the pointer's presses do.

#include "engine/Event.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace qm {

class World;

class Keyboard {
 public:
  // Serves world as its keyboard (world.findService<Keyboard>()); the keyboard outlives it.
  void attach(World& world);

  // The window's side.
  void press(const std::string& key);
  void release(const std::string& key);
  // Text the user typed (UTF-8), for input fields.
  void type(const std::string& text);

  // The components' side.
  bool isDown(const std::string& key) const;
  bool wentDownThisFrame(const std::string& key) const;
  // What was typed for this frame.
  std::string typedThisFrame() const { return typedFrame_ == currentFrame() ? typed_ : std::string(); }
  // Raised as the window reports each key going down, for bindings made by the scene.
  Event<const std::string&> keyPressed;

 private:
  struct KeyState {
    bool down = false;
    std::uint64_t downFrame = 0;
  };
  std::uint64_t currentFrame() const;

  World* world_ = nullptr;
  std::unordered_map<std::string, KeyState> keys_;
  std::string typed_;
  std::uint64_t typedFrame_ = 0;
};

}  // namespace qm
