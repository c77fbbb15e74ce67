#pragma once
// A clickable element. Pointer input (or a scene) calls click(); the scene's reaction
// listens on onClick.

#include "engine/Component.h"
#include "engine/Event.h"

namespace qm {

class Button : public Component {
 public:
  bool interactable = true;
  Event<> onClick;

  // Raises onClick, only when interactable and the button is active and enabled: a hidden
  // panel's buttons must not react. True when it did.
  bool click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    onClick.invoke();
    return true;
  }
};

}  // namespace qm
