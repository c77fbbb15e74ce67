#pragma once
// Slides a menu container in from the left or the right and back. Every frame the
// container covers 40% of what remains to its target: quick at first, never quite there,
// and faster at a higher frame rate.

#include "engine/Component.h"
#include "engine/Math.h"

namespace qm {

class RectTransform;
class SceneObject;

class MenuNavigation : public Component {
 public:
  SceneObject* ClosePanel = nullptr;  // shown while a menu is open
  RectTransform* menuContainer = nullptr;
  // The container's anchored position to drift to (z from its local position).
  Vec3 desiredMenuPosition{0, 0, 0};
  int MoveSize = 700;

  void MenuButton();           // the menu from the left
  void MenuButtonFromRight();  // the menu from the right
  void MenuPanelBack();
  // 1: from the left (MoveSize), 2: from the right (-MoveSize), anything else: closed.
  void NavigateTo(int menuIndex);

 protected:
  void update() override;
};

}  // namespace qm
