#pragma once
// The base of every scene component. Lifecycle, in the engine's order:
// awake (when its object is first active) → onEnable → start (before its first update)
// → fixedUpdate / update each frame → onDisable → onDestroy.
// The hooks are empty; a component overrides those it needs. Public fields of a component
// are its scene settings; peers are found by type through world().find<T>().

#include "engine/Routine.h"

#include <memory>
#include <vector>

namespace qm {

class SceneObject;
class Transform;
class World;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  World& world() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled, on an object active in the hierarchy of a loaded scene, and not destroyed.
  bool isActiveAndEnabled() const { return live_; }
  bool destroyed() const { return destroyed_; }

  // Runs routine at once up to its first wait; this component owns it from then on.
  // On an inactive object the routine does not run and the handle is empty.
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(const RoutineHandle& handle);
  // Ends every routine this component owns, wherever it was started from.
  void stopAllRoutines();

 protected:
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}

 private:
  friend class SceneObject;
  friend class World;

  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool live_ = false;     // onEnable has run and onDisable has not since
  bool started_ = false;
  bool destroyed_ = false;  // marked for destruction
  std::size_t registryIndex_ = 0;
  std::vector<std::shared_ptr<detail::RoutineState>> routines_;
};

}  // namespace qm
