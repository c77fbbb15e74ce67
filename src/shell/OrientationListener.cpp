#include "shell/OrientationListener.h"

#include "engine/SceneObject.h"
#include "shell/OrientationWatch.h"

namespace qm {

void OrientationListener::awake() {
  watch = &OrientationWatch::Instance(world());
  subscription_ = watch->OnChange.addListener([this](Orientation o) { Changed(o); });
  Changed(watch->current);
}

void OrientationListener::onDestroy() {
  // A watch that went first took its listeners with it.
  if (watch && OrientationWatch::instance(world()) == watch) watch->OnChange.removeListener(subscription_);
  watch = nullptr;
}

void OrientationListener::Changed(Orientation current) { object().setActive(current == trigger); }

}  // namespace qm
