#include "engine/ui/EventSystem.h"

#include "engine/Pointer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>

namespace qm {

namespace {

// A disabled canvas hides everything below it, nested ones included; a world-space UI is
// not under any screen point.
bool onScreenCanvas(const SceneObject& o) {
  const Canvas* nearest = nullptr;
  for (const SceneObject* p = &o; p; p = p->parent())
    if (const Canvas* c = p->getComponent<Canvas>()) {
      if (!c->enabled()) return false;
      if (!nearest) nearest = c;
    }
  return nearest && nearest->coversScreen();
}

bool under(const Component& element, Vec2 screenPoint) {
  if (!element.isActiveAndEnabled()) return false;
  const SceneObject& o = element.object();
  const RectTransform* rt = o.getComponent<RectTransform>();
  return rt && rt->contains(screenPoint) && onScreenCanvas(o);
}

}  // namespace

bool EventSystem::isPointerOverUI(int pointerId) const {
  if (pointerId != kPrimaryPointer || !isActiveAndEnabled()) return false;
  const Pointer* pointer = world().findService<Pointer>();
  return pointer && !uiObjectsAt(pointer->position()).empty();
}

std::vector<SceneObject*> EventSystem::uiObjectsAt(Vec2 screenPoint) const {
  std::vector<SceneObject*> found;
  const auto add = [&](SceneObject& o) {
    if (std::find(found.begin(), found.end(), &o) == found.end()) found.push_back(&o);
  };
  for (Image* image : world().findAll<Image>())
    if (image->raycastTarget && under(*image, screenPoint)) add(image->object());
  for (Button* button : world().findAll<Button>())
    if (!button->object().getComponent<Image>() && under(*button, screenPoint)) add(button->object());
  return found;
}

}  // namespace qm
