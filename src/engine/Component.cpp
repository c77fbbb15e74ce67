/*
 * Connects a component to its object and world, which do the actual activating and routine
 * running. object_ starts out null, so nothing here may be called before the component belongs to
 * an object.
 */
#include "engine/Component.h"

#include "engine/RoutineState.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace qm {

Transform& Component::transform() const { return object_->transform(); }

World& Component::world() const { return object_->world(); }

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // On an inactive object only the flag changes, and no activation or deactivation is requested.
  if (!object_->activeInHierarchy()) return;
  if (enabled) {
    world().activateComponent(*this);
  } else {
    world().deactivateComponent(*this);
  }
}

RoutineHandle Component::startRoutine(Routine routine) {
  return world().startRoutine(*this, std::move(routine));
}

void Component::stopRoutine(const RoutineHandle& handle) { world().stopRoutine(handle); }

void Component::stopAllRoutines() {
  // Stopping runs destructors in the routine frames, which may start or stop others.
  auto owned = std::move(routines_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly; owned keeps the
  // states alive while each is stopped.
  routines_.clear();
  for (auto& s : owned) world().stop(*s);
}

}  // namespace qm
