#pragma once
// Vectors, rotations and matrices of the engine. Euler angles are degrees, applied about
// z, then x, then y.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace qm {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Quat kIdentityRotation{1.0f, 0.0f, 0.0f, 0.0f};

// The rotation that turns about z, then x, then y, by the given degrees.
Quat eulerToRotation(Vec3 degrees);
// The Euler angles (degrees, each in [0, 360)) that eulerToRotation turns back into q.
Vec3 rotationToEuler(Quat q);
// The rotation whose local +z points along forward and whose local +y leans towards up.
// A zero forward gives the identity; an up parallel to forward picks another up.
Quat lookRotation(Vec3 forward, Vec3 up = Vec3(0, 1, 0));

Mat4 composeTransform(Vec3 position, Quat rotation, Vec3 scale);
// Splits an affine matrix into position, rotation and (positive) scale.
void decomposeTransform(const Mat4& m, Vec3& position, Quat& rotation, Vec3& scale);

}  // namespace qm
