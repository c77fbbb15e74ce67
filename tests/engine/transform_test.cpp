/*
 * Checks rotations and placements in a hierarchy by turning known vectors and comparing the
 * results with values worked out by hand. The Euler round trip is judged by the rotation it gives,
 * not by the three angles, because several triples can mean the same turn. The hierarchy tests
 * build a parent and a child without running a frame, set local or world values and read the
 * others back.
 */
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/ExpectNear.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST(Transform, eulerAnglesTurnAboutZThenXThenY) {
  // Turning (1,0,0) by z 90 gives (0,1,0); x 90 then sends it to (0,0,1); y 90 to (1,0,0).
  const Quat q = eulerToRotation({90, 90, 90});
  expectNear(q * Vec3(1, 0, 0), {1, 0, 0});
  expectNear(eulerToRotation({0, 0, 90}) * Vec3(1, 0, 0), {0, 1, 0});
  expectNear(eulerToRotation({90, 0, 90}) * Vec3(1, 0, 0), {0, 0, 1});
  // A different order would send it elsewhere: z, then y, then x gives (0,0,1) for y 90 x 90.
  const Quat zyx = glm::angleAxis(glm::radians(90.f), Vec3(1, 0, 0)) *
                   glm::angleAxis(glm::radians(90.f), Vec3(0, 1, 0)) *
                   glm::angleAxis(glm::radians(90.f), Vec3(0, 0, 1));
  // zyx sends the vector to (0,0,1) and q sends it to (1,0,0). These are about 1.41 apart, well
  // over the 0.5 asked for.
  EXPECT_GT(glm::length(zyx * Vec3(1, 0, 0) - q * Vec3(1, 0, 0)), 0.5f);
}

struct EulerCase {
  const char* name;
  Vec3 degrees;
};

class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerRoundTrip, anglesComeBackAsTheSameRotation) {
  const Vec3 d = GetParam().degrees;
  const Vec3 back = rotationToEuler(eulerToRotation(d));
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(back[i], 0.0f);
    EXPECT_LT(back[i], 360.0f);
  }
  const Quat a = eulerToRotation(d);
  const Quat b = eulerToRotation(back);
  // A quaternion and its negative are the same rotation, so the absolute value of the dot product
  // is compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-4f) << back.x << " " << back.y << " " << back.z;
}

// With x at 90 or -90 the y and z turns share one axis, so the original split between them can't
// be recovered. In the last case 400 is the same as 40 degrees, 725 as 5 and -1000 as 80.
INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTrip,
                         ::testing::Values(EulerCase{"zero", {0, 0, 0}}, EulerCase{"each", {10, 20, 30}},
                                           EulerCase{"negative", {-30, -120, -90}},
                                           EulerCase{"landscape", {0, 0, -90}},
                                           EulerCase{"gimbalUp", {90, 45, 10}},
                                           EulerCase{"gimbalDown", {-90, 10, 45}},
                                           EulerCase{"large", {400, 725, -1000}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transform, reparentingKeepsTheWorldPlacementWhenAsked) {
  FrameDriver d;
  SceneObject& parent = d.world().createObject("parent");
  parent.transform().setLocalPosition({1, 2, 3});
  parent.transform().setLocalEulerAngles({0, 90, 0});
  parent.transform().setLocalScale({2, 2, 2});
  SceneObject& o = d.world().createObject("o");
  o.transform().setLocalPosition({5, 0, 0});
  o.transform().setLocalEulerAngles({10, 20, 30});
  const Vec3 worldPos = o.transform().position();
  const Quat worldRot = o.transform().rotation();

  o.setParent(&parent, true);
  expectNear(o.transform().position(), worldPos);
  EXPECT_NEAR(std::abs(glm::dot(o.transform().rotation(), worldRot)), 1.0f, 1e-5f);
  expectNear(o.transform().lossyScale(), {1, 1, 1});
  // World scale stays 1, so under a parent of scale 2 the local scale becomes 1 / 2.
  expectNear(o.transform().localScale(), {0.5f, 0.5f, 0.5f});

  o.setParent(nullptr, true);
  expectNear(o.transform().localPosition(), worldPos);
}

TEST(Transform, reparentingWithoutKeepingWorldKeepsTheLocalValues) {
  FrameDriver d;
  SceneObject& parent = d.world().createObject("parent");
  parent.transform().setLocalPosition({1, 0, 0});
  parent.transform().setLocalEulerAngles({0, 90, 0});
  SceneObject& o = d.world().createObject("o");
  o.transform().setLocalPosition({0, 0, 2});
  o.setParent(&parent, false);
  expectNear(o.transform().localPosition(), {0, 0, 2});
  // The parent turns +z to +x, so the child lands two units along x from the parent.
  expectNear(o.transform().position(), {3, 0, 0});
  EXPECT_EQ(&parent.child(0), &o);
  // o stops being a root once it has a parent, so the parent alone is counted.
  EXPECT_EQ(d.world().activeScene().rootCount(), 1u);
}

TEST(Transform, worldSettersAccountForTheParent) {
  FrameDriver d;
  SceneObject& parent = d.world().createObject("parent");
  parent.transform().setLocalPosition({0, 1, 0});
  parent.transform().setLocalEulerAngles({0, 0, 90});
  SceneObject& o = parent.createChild("o");
  // The parent has to be undone: (4,5,6) less (0,1,0) is (4,4,6), and turning that by z -90 gives
  // a local position of (4,-4,6).
  o.transform().setPosition({4, 5, 6});
  o.transform().setEulerAngles({0, 45, 0});
  expectNear(o.transform().position(), {4, 5, 6});
  expectNear(o.transform().eulerAngles(), {0, 45, 0}, 1e-3f);
}

TEST(Transform, lookAtTurnsForwardTowardsTheTarget) {
  FrameDriver d;
  SceneObject& o = d.world().createObject("o");
  o.transform().setPosition({1, 1, 1});
  o.transform().lookAt({1, 1, 5});
  expectNear(o.transform().forward(), {0, 0, 1});
  o.transform().lookAt({4, 1, 1});
  expectNear(o.transform().forward(), {1, 0, 0});
  expectNear(o.transform().up(), {0, 1, 0});
  o.transform().lookAt({1, 7, 1});  // straight up: another up axis is chosen
  // The direction (0,6,0) is parallel to (0,1,0), which leaves no sideways axis to derive from the
  // two, so the resulting up is not checked here.
  expectNear(o.transform().forward(), {0, 1, 0});
}

}  // namespace
}  // namespace qm::test
