#pragma once
// Placement of a scene object: local position, rotation and scale relative to its parent.
// World values are derived on demand from the chain of parents.

#include "engine/Math.h"

namespace qm {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}

  SceneObject& object() const { return owner_; }
  Transform* parent() const;
  // Reparents the owner. keepWorld keeps its world placement (the local values change);
  // otherwise the local values are kept and the world placement follows the new parent.
  void setParent(Transform* parent, bool keepWorld = true);

  Vec3 localPosition() const { return position_; }
  Quat localRotation() const { return rotation_; }
  Vec3 localScale() const { return scale_; }
  Vec3 localEulerAngles() const { return rotationToEuler(rotation_); }
  void setLocalPosition(Vec3 p) { position_ = p; }
  void setLocalRotation(Quat q) { rotation_ = glm::normalize(q); }
  void setLocalScale(Vec3 s) { scale_ = s; }
  void setLocalEulerAngles(Vec3 degrees) { rotation_ = eulerToRotation(degrees); }

  Mat4 localMatrix() const { return composeTransform(position_, rotation_, scale_); }
  Mat4 worldMatrix() const;

  Vec3 position() const;
  Quat rotation() const;
  Vec3 eulerAngles() const { return rotationToEuler(rotation()); }
  Vec3 lossyScale() const;
  void setPosition(Vec3 world);
  void setRotation(Quat world);
  void setEulerAngles(Vec3 degrees) { setRotation(eulerToRotation(degrees)); }

  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }

  // Turns the object so that its forward axis points at target (world space).
  void lookAt(Vec3 target, Vec3 worldUp = Vec3(0, 1, 0));

  Vec3 transformPoint(Vec3 local) const { return Vec3(worldMatrix() * Vec4(local, 1)); }
  Vec3 inverseTransformPoint(Vec3 world) const {
    return Vec3(glm::inverse(worldMatrix()) * Vec4(world, 1));
  }

 private:
  friend class SceneObject;

  SceneObject& owner_;
  Vec3 position_{0, 0, 0};
  Quat rotation_ = kIdentityRotation;
  Vec3 scale_{1, 1, 1};
};

}  // namespace qm
