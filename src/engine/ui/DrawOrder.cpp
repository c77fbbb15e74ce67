/*
 * Decides whether an element is drawn on the screen and builds the key that orders it, both by
 * walking from the element up through its ancestors.
 */
#include "engine/ui/DrawOrder.h"

#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace qm {

bool drawnOnScreen(const SceneObject& o) {
  const Canvas* nearest = nullptr;
  for (const SceneObject* p = &o; p; p = p->parent())
    if (const Canvas* c = p->getComponent<Canvas>()) {
      if (!c->enabled()) return false;
      if (!nearest) nearest = c;
    }
  return nearest && nearest->coversScreen();
}

DrawKey drawKeyOf(const SceneObject& o) {
  DrawKey key;
  const Canvas* root = nullptr;
  for (const SceneObject* p = &o; p; p = p->parent())
    if (const Canvas* c = p->getComponent<Canvas>()) root = c;
  if (root) key.sortingOrder = root->sortingOrder;
  for (const SceneObject* p = &o; p; p = p->parent()) {
    const SceneObject* parent = p->parent();
    std::size_t index = 0;
    if (parent) {
      for (std::size_t i = 0; i < parent->childCount(); ++i)
        if (&parent->child(i) == p) index = i;
    } else {
      const Scene& scene = p->scene();
      for (std::size_t i = 0; i < scene.rootCount(); ++i)
        if (&scene.root(i) == p) index = i;
    }
    // The walk goes upwards, so each index is put in front: the second child of the third root
    // gets {2, 1}, which sorts after its parent's {2}.
    key.path.insert(key.path.begin(), index);
  }
  return key;
}

}  // namespace qm
