// The bounds of meshes and of their renderers in the world.
#include "engine/MeshRenderer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/CaseName.h"
#include "support/ExpectNear.h"
#include "support/FrameDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qm::test {
namespace {

// Builds a mesh of one triangle whose bounds run from lo to hi. The two opposite corners already
// span the box, and the third vertex mixes their coordinates, so it cannot widen it.
std::shared_ptr<const Mesh> boxMesh(Vec3 lo, Vec3 hi) {
  auto mesh = std::make_shared<Mesh>();
  MeshPrimitive p;
  p.positions = {lo, hi, {lo.x, hi.y, lo.z}};
  p.indices = {0, 1, 2};
  mesh->primitives.push_back(p);
  return mesh;
}

struct BoundsCase {
  const char* name;
  // The parent is only moved; turn and scale are set on the model itself.
  Vec3 parentPosition{0, 0, 0};
  Vec3 position{0, 0, 0};
  Vec3 euler{0, 0, 0};
  Vec3 scale{1, 1, 1};
  Vec3 center;   // expected, world space
  // Half the size on each axis: a span from -1 to 2 has centre 0.5 and extent 1.5.
  Vec3 extents;  // expected
};

class WorldBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(WorldBounds, holdTheMeshWhereverItsObjectAndParentsPutIt) {
  const BoundsCase& c = GetParam();
  FrameDriver d;
  SceneObject& parent = d.world().createObject("parent");
  parent.transform().setLocalPosition(c.parentPosition);
  SceneObject& o = parent.createChild("model");
  o.transform().setLocalPosition(c.position);
  o.transform().setLocalEulerAngles(c.euler);
  o.transform().setLocalScale(c.scale);
  MeshRenderer& r = o.addComponent<MeshRenderer>();
  // Neither mesh gives the joint bounds alone: x reaches 2 through the first, while -1 and the
  // height of 3 come from the second.
  r.meshes = {boxMesh({0, 0, 0}, {2, 1, 1}), boxMesh({-1, 0, 0}, {0, 3, 1})};

  const Bounds local = r.localBounds();
  // Local bounds are the same for each placement, as the object's transform must not enter them.
  expectNear(local.min(), {-1, 0, 0});
  expectNear(local.max(), {2, 3, 1});
  const Bounds world = r.worldBounds();
  expectNear(world.center, c.center);
  expectNear(world.extents, c.extents);
}

// In the quarter turn local x from -1 to 2 becomes world z from -2 to 1, so z has centre -0.5 and
// extent 1.5, while local z from 0 to 1 becomes world x.
INSTANTIATE_TEST_SUITE_P(
    Placements, WorldBounds,
    ::testing::Values(BoundsCase{"InPlace", {}, {}, {}, {1, 1, 1}, {0.5f, 1.5f, 0.5f}, {1.5f, 1.5f, 0.5f}},
                      BoundsCase{"MovedWithItsParent", {10, 0, 0}, {0, 0, 5}, {}, {1, 1, 1}, {10.5f, 1.5f, 5.5f}, {1.5f, 1.5f, 0.5f}},
                      BoundsCase{"Scaled", {}, {}, {}, {0.4f, 0.4f, 0.4f}, {0.2f, 0.6f, 0.2f}, {0.6f, 0.6f, 0.2f}},
                      BoundsCase{"TurnedAQuarterAboutY", {}, {}, {0, 90, 0}, {1, 1, 1}, {0.5f, 1.5f, -0.5f}, {0.5f, 1.5f, 1.5f}}),
    caseName);

// With no vertices to enclose, the bounds shrink to a point that still follows the object instead
// of staying at the world's origin.
TEST(WorldBoundsWithoutMeshes, areEmptyAtTheObjectsPosition) {
  FrameDriver d;
  SceneObject& o = d.world().createObject("empty");
  o.transform().setLocalPosition({1, 2, 3});
  const Bounds b = o.addComponent<MeshRenderer>().worldBounds();
  expectNear(b.center, {1, 2, 3});
  expectNear(b.extents, {0, 0, 0});
}

}  // namespace
}  // namespace qm::test
