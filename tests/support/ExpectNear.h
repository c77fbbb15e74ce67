#pragma once
// Compares two points or directions axis by axis, each within eps.

#include "engine/Math.h"

#include <gtest/gtest.h>

namespace qm::test {

inline void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace qm::test
