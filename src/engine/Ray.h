#pragma once
// A half-line in world space: where it starts and the way it points, as a unit vector.

#include "engine/Math.h"

#include <cmath>

namespace qm {

struct Ray {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};

  Ray() = default;
  // A zero or non-finite direction becomes zero, and such a ray hits nothing.
  Ray(Vec3 from, Vec3 towards) : origin(from) {
    const float length = glm::length(towards);
    direction = std::isfinite(length) && length > 0 ? towards / length : Vec3(0, 0, 0);
  }

  Vec3 getPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace qm
