/*
 * Computes boxes around mesh vertices, first per mesh, then merged in the object's space, then
 * around the placed result in world space. Nothing is cached, so each request walks over every
 * vertex again.
 */
#include "engine/MeshRenderer.h"

#include "engine/Transform.h"

#include <algorithm>
#include <limits>

namespace qm {

void Bounds::encapsulate(const Bounds& other) {
  *this = fromMinMax(glm::min(min(), other.min()), glm::max(max(), other.max()));
}

// Takes the extremes of the eight moved corners. A cube with half size 1 turned 45 degrees about z
// gets extents of about (1.41, 1.41, 1), so the result can be looser than a box around the turned
// vertices.
Bounds Bounds::transformed(const Mat4& m) const {
  Vec3 lo(std::numeric_limits<float>::infinity());
  Vec3 hi(-std::numeric_limits<float>::infinity());
  for (int corner = 0; corner < 8; ++corner) {
    Vec3 sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
    Vec3 p = Vec3(m * Vec4(center + extents * sign, 1.0f));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return fromMinMax(lo, hi);
}

Bounds Mesh::bounds() const {
  Vec3 lo(std::numeric_limits<float>::infinity());
  Vec3 hi(-std::numeric_limits<float>::infinity());
  for (const auto& primitive : primitives) {
    for (const Vec3& p : primitive.positions) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
  }
  // Without positions the limits are still infinite and inverted, and must not reach fromMinMax.
  if (lo.x > hi.x) return {};
  return Bounds::fromMinMax(lo, hi);
}

Bounds MeshRenderer::localBounds() const {
  bool any = false;
  Bounds all;
  for (const auto& mesh : meshes) {
    if (!mesh) continue;
    Bounds b = mesh->bounds();
    // The first mesh replaces the default box, which is a point at the origin and would otherwise
    // stretch the result to include it.
    if (!any) {
      all = b;
      any = true;
    } else {
      all.encapsulate(b);
    }
  }
  return all;
}

Bounds MeshRenderer::worldBounds() const {
  const Mat4 world = transform().worldMatrix();
  if (meshes.empty()) return {Vec3(world[3]), Vec3(0)};
  return localBounds().transformed(world);
}

}  // namespace qm
