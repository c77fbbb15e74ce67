#pragma once
// A box that ray casts hit. Its centre and size are in the object's own space, so it moves,
// turns and scales with the object and everything above it.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ray.h"

#include <limits>
#include <optional>

namespace qm {

class BoxCollider : public Component {
 public:
  Vec3 center{0, 0, 0};
  Vec3 size{1, 1, 1};  // a negative extent counts as its length

  // The distance along ray at which it enters the box, if that is within maxDistance.
  // A ray that starts inside the box does not hit it, so that a box around the camera
  // does not take every ray cast. An object scaled to nothing along an axis is not hit.
  std::optional<float> raycast(const Ray& ray,
                               float maxDistance = std::numeric_limits<float>::infinity()) const;
};

}  // namespace qm
