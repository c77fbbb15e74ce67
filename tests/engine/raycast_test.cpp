// Box colliders, ray casts against the world, and the camera's rays through the screen.
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Raycast.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/CaseName.h"
#include "support/ExpectNear.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace qm::test {
namespace {

// The default for cases that set no limit on the ray's length.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();

// --- one collider against one ray

struct BoxCase {
  const char* name;
  Vec3 position;          // of the collider's object
  Vec3 euler{0, 0, 0};    // degrees
  // Multiplies the size, with the sign ignored: a z scale of 4 makes the half depth 2, so a box at
  // z 5 is entered at 3.
  Vec3 scale{1, 1, 1};
  // Moves with the object's turn: an offset of 1 along z puts the near face at 5.5, but after a
  // quarter turn about y it points along x and the ray passes beside the box.
  Vec3 center{0, 0, 0};
  Vec3 size{1, 1, 1};
  Vec3 origin{0, 0, 0};   // of the ray
  Vec3 direction{0, 0, 1};
  float maxDistance = kNoLimit;
  std::optional<float> distance = std::nullopt;  // expected; none for a miss
};

class BoxHits : public ::testing::TestWithParam<BoxCase> {};

// Asks the collider alone and then the whole world, which holds just this box; both must give the
// same distance.
TEST_P(BoxHits, aRayEntersTheBoxAtTheExpectedDistanceOrMissesIt) {
  const BoxCase& c = GetParam();
  FrameDriver d;
  SceneObject& o = d.world().createObject("box");
  o.transform().setLocalPosition(c.position);
  o.transform().setLocalEulerAngles(c.euler);
  o.transform().setLocalScale(c.scale);
  BoxCollider& box = o.addComponent<BoxCollider>();
  box.center = c.center;
  box.size = c.size;

  const Ray ray(c.origin, c.direction);
  const std::optional<float> t = box.raycast(ray, c.maxDistance);
  // Stops the test on a mismatch, so below a hit also means that an expected distance exists. The
  // message shows the distance found, or -1 for a miss.
  ASSERT_EQ(t.has_value(), c.distance.has_value()) << (t ? *t : -1.0f);
  if (t) {
    EXPECT_NEAR(*t, *c.distance, 1e-4f);
  }

  const std::optional<RaycastHit> hit = raycast(d.world(), ray, c.maxDistance);
  ASSERT_EQ(hit.has_value(), c.distance.has_value());
  if (hit) {
    EXPECT_EQ(hit->collider, &box);
    EXPECT_NEAR(hit->distance, *c.distance, 1e-4f);
    expectNear(hit->point, ray.origin + ray.direction * *c.distance);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxHits,
    ::testing::Values(
        BoxCase{.name = "straightAhead", .position = {0, 0, 5}, .distance = 4.5f},
        BoxCase{.name = "besideTheRay", .position = {2, 0, 5}},
        BoxCase{.name = "behindTheOrigin", .position = {0, 0, -5}},
        BoxCase{.name = "aroundTheOrigin", .position = {0, 0, 0}, .size = {2, 2, 2}},
        BoxCase{.name = "onItsFaceAtTheOrigin", .position = {0, 0, 0.5f}, .distance = 0.0f},
        BoxCase{.name = "centreOffsetInItsOwnSpace", .position = {0, 0, 5}, .center = {0, 0, 1}, .distance = 5.5f},
        BoxCase{.name = "centreOffsetTurnsWithTheObject", .position = {0, 0, 5}, .euler = {0, 90, 0}, .center = {0, 0, 1}},
        BoxCase{.name = "stretchedByTheObjectsScale", .position = {0, 0, 5}, .scale = {1, 1, 4}, .distance = 3.0f},
        BoxCase{.name = "negativeSizeCountsAsItsLength", .position = {0, 0, 5}, .size = {-2, -2, -2}, .distance = 4.0f},
        BoxCase{.name = "negativeScaleMirrorsIt", .position = {0, 0, 5}, .scale = {-1, 1, -2}, .distance = 4.0f},
        BoxCase{.name = "turnedOntoItsEdge", .position = {0, 0, 5}, .euler = {0, 45, 0}, .distance = 5.0f - std::sqrt(0.5f)},
        BoxCase{.name = "obliqueRayThroughTheNearCorner", .position = {3, 0, 3}, .direction = {1, 0, 1}, .distance = 2.5f * std::sqrt(2.0f)},
        BoxCase{.name = "rayAlongAFaceIsInside", .position = {0, 0, 5}, .origin = {0.5f, 0, 0}, .distance = 4.5f},
        BoxCase{.name = "rayJustOutsideAFace", .position = {0, 0, 5}, .origin = {0.5001f, 0, 0}},
        BoxCase{.name = "flatBoxHitFaceOn", .position = {0, -5, 0}, .size = {1, 0, 1}, .direction = {0, -1, 0}, .distance = 5.0f},
        BoxCase{.name = "objectScaledToNothing", .position = {0, 0, 5}, .scale = {1, 0, 1}},
        BoxCase{.name = "justWithinTheLimit", .position = {0, 0, 5}, .maxDistance = 4.5f, .distance = 4.5f},
        BoxCase{.name = "beyondTheLimit", .position = {0, 0, 5}, .maxDistance = 4.49f},
        BoxCase{.name = "zeroDirection", .position = {0, 0, 5}, .direction = {0, 0, 0}},
        BoxCase{.name = "unnormalisedDirectionStillGivesWorldDistance", .position = {0, 0, 5}, .direction = {0, 0, 10}, .distance = 4.5f}),
    caseName);

TEST(BoxHits, parentsMoveTurnAndScaleTheBox) {
  FrameDriver d;
  SceneObject& parent = d.world().createObject("parent");
  parent.transform().setLocalPosition({0, 0, 10});
  parent.transform().setLocalEulerAngles({0, 90, 0});
  parent.transform().setLocalScale({2, 2, 2});
  SceneObject& child = parent.createChild("child");
  // One unit along the parent's x, which the turn points down -z: the box sits at z 8, two
  // units across.
  child.transform().setLocalPosition({1, 0, 0});
  child.addComponent<BoxCollider>();
  const std::optional<RaycastHit> hit = raycast(d.world(), Ray({0, 0, 0}, {0, 0, 1}));
  ASSERT_TRUE(hit);
  // The parent's scale doubles the offset as well as the box: the centre is at 10 - 2 = 8 and the
  // near face one unit closer.
  EXPECT_NEAR(hit->distance, 7.0f, 1e-4f);
}

// --- the world's colliders

struct Row {
  // A world of unit boxes placed along the z axis, looked at from the origin.
  FrameDriver d;
  // The near face lies half a unit before z.
  BoxCollider& at(const char* name, float z) {
    SceneObject& o = d.world().createObject(name);
    o.transform().setLocalPosition({0, 0, z});
    return o.addComponent<BoxCollider>();
  }
  // Keeps the order in which raycastAll gives the hits, so tests can check the order as well as
  // the names.
  std::vector<std::string> hitNames() {
    std::vector<std::string> names;
    for (const RaycastHit& h : raycastAll(d.world(), Ray({0, 0, 0}, {0, 0, 1}))) names.push_back(h.collider->object().name());
    return names;
  }
};

TEST(WorldRaycast, givesEveryHitNearestFirstAndTheNearestAlone) {
  Row r;
  // Made out of order on purpose: creation order would give far, near, middle.
  r.at("far", 9);
  r.at("near", 3);
  r.at("middle", 6);
  EXPECT_THAT(r.hitNames(), ::testing::ElementsAre("near", "middle", "far"));
  const std::optional<RaycastHit> hit = raycast(r.d.world(), Ray({0, 0, 0}, {0, 0, 1}));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->object().name(), "near");
  // The hit is on the near face of the box at 3, not at its centre.
  expectNear(hit->point, {0, 0, 2.5f});
}

TEST(WorldRaycast, skipsCollidersThatAreOffOrOnHiddenObjects) {
  Row r;
  // The boxes to be skipped are at 2, 3 and 4, all nearer than the shown one at 5, so any that
  // counted would come first.
  r.at("hidden", 2).object().setActive(false);
  r.at("off", 3).setEnabled(false);
  SceneObject& panel = r.d.world().createObject("panel");
  SceneObject& below = panel.createChild("underHiddenParent");
  below.transform().setLocalPosition({0, 0, 4});
  below.addComponent<BoxCollider>();
  // The object below keeps its own flag on; it is hidden through its parent alone.
  panel.setActive(false);
  r.at("shown", 5);
  EXPECT_THAT(r.hitNames(), ::testing::ElementsAre("shown"));
  EXPECT_EQ(raycast(r.d.world(), Ray({0, 0, 0}, {0, 0, 1}))->collider->object().name(), "shown");
}

TEST(WorldRaycast, collidersAtTheSameDistanceComeInTheOrderTheyWereMade) {
  Row r;
  // Both boxes give the distance 4.5, so only the order of creation can settle which comes first,
  // in the list and in the single hit.
  r.at("first", 5);
  r.at("second", 5);
  EXPECT_THAT(r.hitNames(), ::testing::ElementsAre("first", "second"));
  EXPECT_EQ(raycast(r.d.world(), Ray({0, 0, 0}, {0, 0, 1}))->collider->object().name(), "first");
}

TEST(WorldRaycast, missesInAnEmptyWorld) {
  FrameDriver d;
  EXPECT_FALSE(raycast(d.world(), Ray({0, 0, 0}, {0, 0, 1})));
  EXPECT_TRUE(raycastAll(d.world(), Ray({0, 0, 0}, {0, 0, 1})).empty());
}

// --- the camera

struct RayCase {
  const char* name;
  Vec2 screen;       // size; zero before the window reports it
  Vec2 point;        // pixels from the bottom left
  Vec3 cameraEuler;  // degrees
  // With a forward part of 1, the other parts are the tangents of the angles away from the view
  // axis.
  Vec3 direction;    // expected, before normalising
};

class CameraRays : public ::testing::TestWithParam<RayCase> {};

// Half of the 60 degree field of view used below: one unit ahead, the view reaches this far up.
const float kTan30 = std::tan(glm::radians(30.0f));

TEST_P(CameraRays, goFromTheNearPlaneThroughTheScreenPoint) {
  const RayCase& c = GetParam();
  FrameDriver d;
  SceneObject& o = d.world().createObject("camera");
  // Away from the origin, so that a ray which ignored the camera's position would fail.
  o.transform().setLocalPosition({1, 2, 3});
  o.transform().setLocalEulerAngles(c.cameraEuler);
  Camera& camera = o.addComponent<Camera>();
  camera.fieldOfView = 60;
  camera.nearClipPlane = 0.5f;
  camera.setScreenSize(c.screen);

  const Ray ray = camera.screenPointToRay(c.point);
  const Vec3 expected = glm::normalize(c.direction);
  expectNear(ray.direction, expected);
  // On the near plane: half a unit ahead along the view axis.
  EXPECT_NEAR(glm::dot(ray.origin - Vec3(1, 2, 3), o.transform().forward()), 0.5f, 1e-4f);
  // The ray's origin lies on the line from the camera through the screen point, so seen from the
  // camera it has the ray's own direction. Off the centre it is therefore more than half a unit
  // away.
  expectNear(glm::normalize(ray.origin - Vec3(1, 2, 3)), expected);

  // Without a screen size there are no pixels to map back to. Otherwise a point along the ray,
  // here 7 units on, must land on the pixel it came from.
  if (c.screen.x > 0) {
    const Vec3 back = camera.worldToScreenPoint(ray.getPoint(7));
    // Looser than the other tolerances, because these are pixels in the hundreds held in floats.
    EXPECT_NEAR(back.x, c.point.x, 1e-2f);
    EXPECT_NEAR(back.y, c.point.y, 1e-2f);
    EXPECT_GT(back.z, 0.0f);
  }
}

// The field of view is vertical, and the width follows from the aspect: 800 x 600 reaches tan 30
// times 4/3 to the side, 600 x 800 only 3/4 of it. A quarter turn about y makes the camera look
// along +x. With a zero screen size the point is ignored and the ray goes straight ahead.
INSTANTIATE_TEST_SUITE_P(
    Points, CameraRays,
    ::testing::Values(RayCase{"centre", {800, 600}, {400, 300}, {0, 0, 0}, {0, 0, 1}},
                      RayCase{"topEdgeIsHalfTheFieldOfViewUp", {800, 600}, {400, 600}, {0, 0, 0}, {0, kTan30, 1}},
                      RayCase{"rightEdgeWidensByTheAspect", {800, 600}, {800, 300}, {0, 0, 0}, {kTan30 * 4 / 3, 0, 1}},
                      RayCase{"bottomLeftCorner", {800, 600}, {0, 0}, {0, 0, 0}, {-kTan30 * 4 / 3, -kTan30, 1}},
                      RayCase{"portraitScreen", {600, 800}, {600, 800}, {0, 0, 0}, {kTan30 * 3 / 4, kTan30, 1}},
                      RayCase{"turnedCameraLooksAlongItsForward", {800, 600}, {400, 300}, {0, 90, 0}, {1, 0, 0}},
                      RayCase{"turnedCameraKeepsItsUp", {800, 600}, {400, 600}, {0, 90, 0}, {1, kTan30, 0}},
                      RayCase{"screenNotKnownYetGivesTheCentre", {0, 0}, {123, 456}, {0, 0, 0}, {0, 0, 1}}),
    caseName);

TEST(Camera, pointsBehindItHaveANegativeDepth) {
  FrameDriver d;
  Camera& camera = d.world().createObject("camera").addComponent<Camera>();
  camera.setScreenSize({800, 600});
  // The z of a screen point is the distance along the view axis in world units: 2 for a point two
  // units ahead, negative behind the camera.
  EXPECT_LT(camera.worldToScreenPoint({0, 0, -2}).z, 0.0f);
  EXPECT_NEAR(camera.worldToScreenPoint({0, 0, 2}).z, 2.0f, 1e-5f);
}

TEST(Camera, theMainCameraIsTheFirstActiveEnabledOneTaggedSo) {
  FrameDriver d;
  World& w = d.world();
  EXPECT_EQ(mainCamera(w), nullptr);
  // Each of these three cameras fails one condition: no tag, a hidden object, a disabled
  // component. The result must still be null before the last one is made.
  w.createObject("untagged").addComponent<Camera>();
  SceneObject& hidden = w.createObject("hidden");
  hidden.setTag(kMainCameraTag);
  hidden.addComponent<Camera>();
  hidden.setActive(false);
  SceneObject& off = w.createObject("off");
  off.setTag(kMainCameraTag);
  off.addComponent<Camera>().setEnabled(false);
  EXPECT_EQ(mainCamera(w), nullptr);
  SceneObject& main = w.createObject("main");
  main.setTag(kMainCameraTag);
  Camera& camera = main.addComponent<Camera>();
  EXPECT_EQ(mainCamera(w), &camera);
}

}  // namespace
}  // namespace qm::test
