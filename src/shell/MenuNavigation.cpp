/*
 * The menu calls only set a target position and toggle ClosePanel; update() does the moving, so a
 * new call in mid-slide simply redirects the container from where it is.
 */
#include "shell/MenuNavigation.h"

#include "engine/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace qm {

namespace {
constexpr float kEasing = 0.4f;
}

void MenuNavigation::MenuButton() {
  if (ClosePanel) ClosePanel->setActive(true);
  NavigateTo(1);
}

void MenuNavigation::MenuButtonFromRight() {
  if (ClosePanel) ClosePanel->setActive(true);
  NavigateTo(2);
}

void MenuNavigation::MenuPanelBack() {
  if (ClosePanel) ClosePanel->setActive(false);
  NavigateTo(0);
}

void MenuNavigation::NavigateTo(int menuIndex) {
  const float size = static_cast<float>(MoveSize);
  desiredMenuPosition = menuIndex == 1 ? Vec3(size, 0, 0) : menuIndex == 2 ? Vec3(-size, 0, 0) : Vec3(0, 0, 0);
}

void MenuNavigation::update() {
  if (!menuContainer) return;
  Transform& t = menuContainer->transform();
  const Vec3 p(menuContainer->anchoredPosition, t.localPosition().z);
  // From 0 towards 700 the steps reach 280, 448 and 548.8.
  const Vec3 next = p + (desiredMenuPosition - p) * kEasing;
  menuContainer->anchoredPosition = Vec2(next);
  // x and y are read back after the anchored position is assigned, so this call changes z alone.
  t.setLocalPosition({t.localPosition().x, t.localPosition().y, next.z});
}

}  // namespace qm
