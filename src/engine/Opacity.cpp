/*
 * Walks from the object up through its ancestors, multiplying enabled layers' clamped alphas, and
 * stops early once the product reaches zero.
 */
#include "engine/Opacity.h"

#include "engine/SceneObject.h"

#include <algorithm>

namespace qm {

float opacityOf(const SceneObject& o) {
  float alpha = 1;
  for (const SceneObject* p = &o; p && alpha > 0; p = p->parent())
    if (const Opacity* layer = p->getComponent<Opacity>(); layer && layer->enabled())
      alpha *= std::clamp(layer->alpha, 0.0f, 1.0f);
  return alpha;
}

}  // namespace qm
