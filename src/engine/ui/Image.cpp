/*
 * Keeps the shown fraction of a picture within 0 to 1 and works out its drawn rectangle afresh
 * from the object's RectTransform on each call.
 */
#include "engine/ui/Image.h"

#include "engine/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace qm {

void Image::setFillAmount(float amount) {
  if (std::isnan(amount)) return;
  fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

Rect Image::drawRect() const {
  const RectTransform* rt = object().getComponent<RectTransform>();
  if (!rt) return {};
  const Rect r = rt->rect();
  if (!preserveAspect || !picture || picture->width <= 0 || picture->height <= 0 || r.size.x <= 0 || r.size.y <= 0)
    return r;
  const float aspect = float(picture->width) / float(picture->height);
  Vec2 size = r.size;
  if (r.size.x / r.size.y > aspect) {
    // A square picture in a 200 by 100 rect becomes 100 wide.
    size.x = r.size.y * aspect;
  } else {
    size.y = r.size.x / aspect;
  }
  return {r.center() - size * 0.5f, size};
}

}  // namespace qm
