#pragma once
// Reveals hidden menu entries after a number of taps within one window of time. The window
// runs freely from the start of the scene and a tap does not restart it, so the taps count
// only when all of them fall into the same window.

#include "engine/Component.h"

#include <vector>

namespace qm {

class SceneObject;

class ManageTaps : public Component {
 public:
  int TapAmount = 5;
  float TimeThresholdForTapDetection = 2;  // seconds
  int CurrentTapAmount = 0;
  std::vector<SceneObject*> MenuOptions;
  float CurrentTime = 0;  // seconds into the current window

  // One tap on the hidden target.
  void TriggerTap();

 protected:
  void update() override;
};

}  // namespace qm
