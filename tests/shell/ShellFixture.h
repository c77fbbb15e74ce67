#pragma once
// A World on the manual clock with the real desktop services and the test device, for the
// shell's components.

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/FrameDriver.h"
#include "support/TestPlatform.h"

#include <string>
#include <utility>

namespace qm::test {

struct Shell {
  explicit Shell(double frameSeconds = 1.0 / 60.0) : driver(frameSeconds) { platform.attach(driver.world()); }

  World& world() { return driver.world(); }
  TestDevice& device() { return *platform.device; }
  const LogCapture& log() const { return platform.capture; }

  // A component whose settings are set before it wakes, as a scene binds them.
  template <typename T, typename Set>
  T& add(SceneObject& object, Set&& set) {
    const bool active = object.activeSelf();
    object.setActive(false);
    T& c = object.addComponent<T>();
    std::forward<Set>(set)(c);
    object.setActive(active);
    return c;
  }
  template <typename T, typename Set>
  T& add(const std::string& name, Set&& set) {
    return add<T>(world().createObject(name), std::forward<Set>(set));
  }
  SceneObject& hidden(const std::string& name) {
    SceneObject& o = world().createObject(name);
    o.setActive(false);
    return o;
  }

  TestPlatform platform;  // outlives the world
  FrameDriver driver;
};

}  // namespace qm::test
