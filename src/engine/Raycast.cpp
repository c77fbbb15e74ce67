/*
 * Tests each active, enabled box collider of the world against the ray in turn, raycastAll
 * collecting the hits and sorting them, raycast keeping only a running minimum.
 */
#include "engine/Raycast.h"

#include "engine/BoxCollider.h"
#include "engine/World.h"

#include <algorithm>

namespace qm {

std::vector<RaycastHit> raycastAll(const World& world, const Ray& ray, float maxDistance) {
  std::vector<RaycastHit> hits;
  for (BoxCollider* c : world.findAll<BoxCollider>()) {
    if (!c->isActiveAndEnabled()) continue;
    if (const std::optional<float> t = c->raycast(ray, maxDistance)) hits.push_back({c, ray.getPoint(*t), *t});
  }
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

std::optional<RaycastHit> raycast(const World& world, const Ray& ray, float maxDistance) {
  std::optional<RaycastHit> nearest;
  for (BoxCollider* c : world.findAll<BoxCollider>()) {
    if (!c->isActiveAndEnabled()) continue;
    const std::optional<float> t = c->raycast(ray, maxDistance);
    // Strictly less keeps the earlier collider on a tie, which matches the front of the stably
    // sorted list raycastAll returns.
    if (t && (!nearest || *t < nearest->distance)) nearest = RaycastHit{c, ray.getPoint(*t), *t};
  }
  return nearest;
}

}  // namespace qm
