#pragma once
// Ray casts against the box colliders of the loaded scenes.

#include "engine/Math.h"
#include "engine/Ray.h"

#include <limits>
#include <optional>
#include <vector>

namespace qm {

class BoxCollider;
class World;

struct RaycastHit {
  BoxCollider* collider = nullptr;
  Vec3 point{0, 0, 0};  // where the ray enters the collider, in world space
  float distance = 0;   // from the ray's origin
};

// Every active and enabled box collider that ray enters within maxDistance, nearest
// first; colliders at the same distance in the order they were created.
std::vector<RaycastHit> raycastAll(const World& world, const Ray& ray,
                                   float maxDistance = std::numeric_limits<float>::infinity());

// The nearest of them.
std::optional<RaycastHit> raycast(const World& world, const Ray& ray,
                                  float maxDistance = std::numeric_limits<float>::infinity());

}  // namespace qm
