#pragma once
// Shows the tutorial panel until the user skips it; from then on it stays hidden at every
// start, as long as the preference store is used.

#include "engine/Component.h"

namespace qm {

class SceneObject;

class ManageTutorial : public Component {
 public:
  static constexpr const char* kTutorialKey = "Tutorial";

  // When false the tutorial shows at every start.
  bool UsePreferenceStore = true;
  SceneObject* TutorialPanel = nullptr;

  void Skip();

 protected:
  void awake() override;
};

}  // namespace qm
