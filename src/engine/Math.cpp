/*
 * Builds and takes apart rotations and placement matrices. The Euler functions depend on one
 * shared order, y * x * z, and the element formulas in rotationToEuler hold only for that order.
 */
#include "engine/Math.h"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

float wrapDegrees(float d) {
  d = std::fmod(d, 360.0f);
  // -30 becomes 330. A tiny negative such as -1e-6 rounds to 360 when added, which the next check
  // turns into 0.
  if (d < 0) d += 360.0f;
  // fmod of a value just below 360 can round up to 360 itself
  if (d >= 360.0f) d -= 360.0f;
  return d;
}

}  // namespace

Quat eulerToRotation(Vec3 degrees) {
  const Vec3 r = glm::radians(degrees);
  const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return qy * qx * qz;
}

Vec3 rotationToEuler(Quat q) {
  // R = Ry * Rx * Rz; glm matrices are column-major, so m[col][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  const float r12 = m[2][1];
  // Rounding can push the element slightly past 1, where asin would return NaN.
  const float sx = std::clamp(-r12, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y = 0;
  float z = 0;
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: z and y turn about the same axis; put it all into y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)), wrapDegrees(glm::degrees(z))};
}

Quat lookRotation(Vec3 forward, Vec3 up) {
  const float len = glm::length(forward);
  if (len < 1e-6f) return kIdentityRotation;
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  // An up parallel to forward has no cross product to normalize, so a world axis well away from
  // forward stands in.
  if (glm::length(r) < 1e-6f) {
    r = glm::cross(std::abs(f.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(0, 0, 1), f);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 basis;
  basis[0] = r;
  basis[1] = u;
  basis[2] = f;
  return glm::normalize(glm::quat_cast(basis));
}

Mat4 composeTransform(Vec3 position, Quat rotation, Vec3 scale) {
  Mat4 m = glm::mat4_cast(rotation);
  // Scaling the columns applies the scale before the rotation, along the object's own axes.
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = Vec4(position, 1.0f);
  return m;
}

void decomposeTransform(const Mat4& m, Vec3& position, Quat& rotation, Vec3& scale) {
  position = Vec3(m[3]);
  Vec3 c0(m[0]), c1(m[1]), c2(m[2]);
  scale = {glm::length(c0), glm::length(c1), glm::length(c2)};
  // A mirroring matrix is no pure rotation, so the flip is put on x: a scale of (1, -2, 1) comes
  // back as (-1, 2, 1) with a rotation that recomposes to the same matrix.
  if (glm::dot(glm::cross(c0, c1), c2) < 0) scale.x = -scale.x;
  glm::mat3 r;
  // An axis scaled to zero has lost its direction; a unit axis takes its place and avoids dividing
  // by zero.
  r[0] = scale.x != 0 ? c0 / scale.x : Vec3(1, 0, 0);
  r[1] = scale.y != 0 ? c1 / scale.y : Vec3(0, 1, 0);
  r[2] = scale.z != 0 ? c2 / scale.z : Vec3(0, 0, 1);
  rotation = glm::normalize(glm::quat_cast(r));
}

}  // namespace qm
