/*
 * Converts between screen pixels and world space for a camera, and picks the main camera out of a
 * world. The two conversions are inverses built on the same half-angle tangent and aspect scaling,
 * so a change to one needs the matching change in the other.
 */
#include "engine/Camera.h"

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

#include <cmath>

namespace qm {

namespace {

bool known(Vec2 screen) { return screen.x > 0 && screen.y > 0; }

}  // namespace

float Camera::aspect() const { return known(screenSize_) ? screenSize_.x / screenSize_.y : 1.0f; }

Ray Camera::screenPointToRay(Vec2 screenPoint) const {
  const Vec2 ndc = known(screenSize_) ? screenPoint / screenSize_ * 2.0f - Vec2(1, 1) : Vec2(0, 0);
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // Depth is 1 in camera space, so multiplying by nearClipPlane lands on the near plane. With 60
  // degrees and an 800 by 600 screen, the point (800, 300) gives ndc (1, 0) and through of about
  // (0.77, 0, 1).
  const Vec3 through(ndc.x * tanHalf * aspect(), ndc.y * tanHalf, 1);
  const Transform& t = transform();
  const Quat turn = t.rotation();
  return Ray(t.position() + turn * (through * nearClipPlane), turn * through);
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  const Transform& t = transform();
  const Vec3 view = glm::inverse(t.rotation()) * (world - t.position());
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  const Vec2 ndc(view.x / (view.z * tanHalf * aspect()), view.y / (view.z * tanHalf));
  return {(ndc.x + 1) * 0.5f * screenSize_.x, (ndc.y + 1) * 0.5f * screenSize_.y, view.z};
}

Camera* mainCamera(const World& world) {
  for (Camera* c : world.findAll<Camera>())
    if (c->isActiveAndEnabled() && c->object().compareTag(kMainCameraTag)) return c;
  return nullptr;
}

}  // namespace qm
