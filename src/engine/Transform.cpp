/*
 * Derives world values by walking up the parents on each call, with nothing cached, and turns
 * world values back into local ones through the parent's inverse.
 */
#include "engine/Transform.h"

#include "engine/SceneObject.h"

namespace qm {

Transform* Transform::parent() const {
  SceneObject* p = owner_.parent();
  return p ? &p->transform() : nullptr;
}

void Transform::setParent(Transform* parent, bool keepWorld) {
  owner_.setParent(parent ? &parent->object() : nullptr, keepWorld);
}

Mat4 Transform::worldMatrix() const {
  Mat4 m = localMatrix();
  // Each ancestor goes on the left, so the object's own matrix applies to a point first and the
  // root's last.
  for (const Transform* p = parent(); p; p = p->parent()) m = p->localMatrix() * m;
  return m;
}

Vec3 Transform::position() const { return Vec3(worldMatrix()[3]); }

Quat Transform::rotation() const {
  Quat q = rotation_;
  for (const Transform* p = parent(); p; p = p->parent()) q = p->rotation_ * q;
  return glm::normalize(q);
}

Vec3 Transform::lossyScale() const {
  Vec3 s = scale_;
  // Multiplies axis by axis and ignores rotation, so it is inexact below a rotated object with an
  // unevenly scaled ancestor.
  for (const Transform* p = parent(); p; p = p->parent()) s *= p->scale_;
  return s;
}

void Transform::setPosition(Vec3 world) {
  const Transform* p = parent();
  position_ = p ? p->inverseTransformPoint(world) : world;
}

void Transform::setRotation(Quat world) {
  const Transform* p = parent();
  rotation_ = glm::normalize(p ? glm::inverse(p->rotation()) * world : world);
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
  setRotation(lookRotation(target - position(), worldUp));
}

}  // namespace qm
