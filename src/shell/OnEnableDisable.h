#pragma once
// Shows a semi-transparent backdrop exactly while this object is shown.

#include "engine/Component.h"
#include "engine/SceneObject.h"

namespace qm {

class OnEnableDisable : public Component {
 public:
  SceneObject* SemiTransparentPanel = nullptr;

 protected:
  void onEnable() override { show(true); }
  void onDisable() override { show(false); }

 private:
  void show(bool shown) {
    if (SemiTransparentPanel) SemiTransparentPanel->setActive(shown);
  }
};

}  // namespace qm
