/*
 * TriggerTap() counts and update() clears the count when the window ends; by default, the fifth
 * tap within 2 seconds shows the entries.
 */
#include "shell/ManageTaps.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace qm {

void ManageTaps::update() {
  CurrentTime += static_cast<float>(world().time().deltaTime);
  if (CurrentTime >= TimeThresholdForTapDetection) {
    CurrentTapAmount = 0;
    CurrentTime = 0;
  }
}

void ManageTaps::TriggerTap() {
  ++CurrentTapAmount;
  if (CurrentTapAmount != TapAmount) return;
  for (SceneObject* option : MenuOptions)
    if (option) option->setActive(true);
  CurrentTapAmount = 0;
}

}  // namespace qm
