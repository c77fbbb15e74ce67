#include "engine/CameraIntrinsics.h"

#include <cmath>
#include <numbers>

namespace qm {

CameraIntrinsics CameraIntrinsics::fromFieldOfView(int width, int height, float horizontalDegrees) {
  const double halfAngle = horizontalDegrees * std::numbers::pi / 360.0;
  const float f = static_cast<float>(0.5 * width / std::tan(halfAngle));
  return {f, f, 0.5f * static_cast<float>(width - 1), 0.5f * static_cast<float>(height - 1)};
}

CameraIntrinsics CameraIntrinsics::scaled(float sx, float sy) const {
  // Pixel centres sit at integers, so the principal point moves with the half-pixel shift.
  return {fx * sx, fy * sy, (cx + 0.5f) * sx - 0.5f, (cy + 0.5f) * sy - 0.5f};
}

}  // namespace qm
