#include "engine/BoxCollider.h"

#include "engine/Transform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm {

std::optional<float> BoxCollider::raycast(const Ray& ray, float maxDistance) const {
  if (ray.direction == Vec3(0, 0, 0)) return std::nullopt;
  const Mat4 toWorld = transform().worldMatrix();
  const float det = glm::determinant(toWorld);
  if (det == 0 || !std::isfinite(det)) return std::nullopt;

  // In the box's own space it is axis-aligned, whatever rotation, scale or shear the
  // parents add. The ray's parameter is the same in both spaces, and since the world
  // direction has length 1 it is the world distance.
  const Mat4 toLocal = glm::inverse(toWorld);
  const Vec3 o(toLocal * Vec4(ray.origin, 1));
  const Vec3 d(toLocal * Vec4(ray.direction, 0));
  const Vec3 half = glm::abs(size) * 0.5f;
  const Vec3 low = center - half;
  const Vec3 high = center + half;

  float enter = -std::numeric_limits<float>::infinity();
  float leave = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    if (d[axis] == 0) {
      if (o[axis] < low[axis] || o[axis] > high[axis]) return std::nullopt;
      continue;
    }
    float t1 = (low[axis] - o[axis]) / d[axis];
    float t2 = (high[axis] - o[axis]) / d[axis];
    if (t1 > t2) std::swap(t1, t2);
    enter = std::max(enter, t1);
    leave = std::min(leave, t2);
    if (enter > leave) return std::nullopt;
  }
  if (enter < 0 || enter > maxDistance) return std::nullopt;
  return enter;
}

}  // namespace qm
