#include "shell/Swiping.h"

#include "engine/Pointer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>

namespace qm {

namespace {

// Within 30 degrees of horizontal: the sine of the angle is under one half.
bool nearlyHorizontal(Vec2 unit) { return unit.y > -0.5f && unit.y < 0.5f; }

Vec2 unitOrZero(Vec2 v) {
  const float length = glm::length(v);
  return length > 1e-5f ? v / length : Vec2(0, 0);
}

}  // namespace

void Swiping::update() {
  const Pointer* pointer = world().findService<Pointer>();
  if (!pointer) return;
  if (pointer->wentDownThisFrame()) {
    firstPressPos = pointer->position();
    pressedHere_ = landsHere(firstPressPos);
  }
  if (!pointer->wentUpThisFrame()) return;
  secondPressPos = pointer->position();
  currentSwipe = unitOrZero(secondPressPos - firstPressPos);
  // A tap slips a few pixels; it is not a swipe.
  if (!pressedHere_ || glm::length(secondPressPos - firstPressPos) < travelInPixels()) return;
  if (nearlyHorizontal(currentSwipe) && currentSwipe.x < 0)
    SwipeLeft();
  else if (currentSwipe.x > 0 && nearlyHorizontal(currentSwipe))
    SwipeRight();
}

bool Swiping::landsHere(Vec2 screenPoint) const {
  const RectTransform* area = object().getComponent<RectTransform>();
  return !area || area->contains(screenPoint);
}

float Swiping::travelInPixels() const {
  const RectTransform* area = object().getComponent<RectTransform>();
  return minimumTravel * (area ? area->canvasScale() : 1.0f);
}

void Swiping::SwipeLeft() {
  const int n = static_cast<int>(Instructions.size());
  const int old = i;
  i = old + 1;
  if (i > n) {
    i = n;
    return;
  }
  // At i == n the last page stays shown.
  if (i < n) {
    show(old, false);
    show(i, true);
  }
}

void Swiping::SwipeRight() {
  const int n = static_cast<int>(Instructions.size());
  i = std::max(i - 1, 0);
  // Back from the value one past the last page.
  if (i == n - 1 && n >= 2) i = n - 2;
  if (i >= 0 && i + 1 < n) {
    show(i + 1, false);
    show(i, true);
  }
}

void Swiping::show(int page, bool shown) {
  if (page >= 0 && page < static_cast<int>(Instructions.size()) && Instructions[page])
    Instructions[page]->setActive(shown);
}

}  // namespace qm
