/*
 * Converts the pose's rotation vector to a quaternion, from which both matrices are built.
 */
#include "vision/TargetPose.h"

#include <cmath>

namespace qm {

Quat TargetPose::orientation() const {
  const float angle = glm::length(rotation);
  // A vanishing vector has no axis to divide out.
  if (angle < 1e-9f) return kIdentityRotation;
  return glm::angleAxis(angle, rotation / angle);
}

glm::mat3 TargetPose::rotationMatrix() const { return glm::mat3_cast(orientation()); }

Mat4 TargetPose::cameraFromTarget() const {
  Mat4 m(rotationMatrix());
  m[3] = Vec4(translation, 1.0f);
  return m;
}

}  // namespace qm
