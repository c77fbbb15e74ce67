#include "vision/TargetPose.h"

#include <cmath>

namespace qm {

const char* toString(TrackingStatus status) {
  switch (status) {
    case TrackingStatus::NoPose: return "NoPose";
    case TrackingStatus::Limited: return "Limited";
    case TrackingStatus::Extended: return "Extended";
    case TrackingStatus::Tracked: return "Tracked";
  }
  return "?";
}

Quat TargetPose::orientation() const {
  const float angle = glm::length(rotation);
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
