// The 3D model over the real HTTP client, package cache and glTF reader: the progress
// indicators, the retry panel, the pop-up, the camera and the marker's anchor in a small AR
// scene, with packages the tests write and the loopback server serves.
#include "ContentScene.h"
#include "content/manageModel.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Raycast.h"
#include "engine/SceneObject.h"
#include "engine/TouchGestures.h"
#include "platform/UriEscape.h"
#include "support/CaseName.h"
#include "support/ExpectNear.h"
#include "support/TestPackages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qm::test {
namespace {

// A package whose main object is name, a node without a mesh, with a seat box below it
// that stands on the node's origin (it is not centred there).
std::string chairPackage(const std::string& name = "chair") {
  // Two nodes keep the name and the mesh apart: the placed root has no renderer, so whatever a
  // test finds on the seat was put there because the seat has one.
  PackageBuilder b;
  const int root = b.addNode(name);
  // The second vector holds half extents, so the seat measures 1 by 0.5 by 1 and reaches from y 0
  // to y 0.5. The collider test expects exactly that size, with the centre at y 0.25.
  b.addChild(root, b.addNode("seat", b.addBox({0, 0.25f, 0}, {0.5f, 0.25f, 0.5f})));
  b.addRoot(root);
  return b.glb();
}

// The camera at the origin looking along +z; the marker 3 units ahead, its face (its y
// axis) turned towards the camera.
struct ModelScene : ContentScene {
  // Plain pointers to what the constructor creates in the world. They own nothing and are set
  // before a test body runs.
  SceneObject* cameraObject = nullptr;
  Camera* camera = nullptr;
  SceneObject* target = nullptr;
  manageModel* models = nullptr;

  // The camera and the marker come first, because the manageModel component is handed both before
  // its first frame runs.
  ModelScene() {
    cameraObject = &world.createObject("ARCamera");
    cameraObject->setTag(kMainCameraTag);
    camera = &cameraObject->addComponent<Camera>();
    camera->setScreenSize({640, 480});
    target = &world.createObject("CloudImageTarget");
    target->transform().setLocalPosition({0, 0, 3});
    // Minus 90 degrees about x takes the marker's y axis to world -z, back to the camera, and its
    // z axis to world up. A world offset of (3, 0, -2) from the marker therefore reads as (3, 2,
    // 0) in its frame.
    target->transform().setLocalEulerAngles({-90, 0, 0});

    models = &ar->addComponent<manageModel>();
    models->CloudImageTarget = target;
    models->ARCamera = &cameraObject->transform();
    // A neutral description, so that a test which sets none gets the model on the anchor, unturned
    // and at its own size.
    placement({0, 0, 0}, {0, 0, 0}, 1);
    driver.runFrames(1);
  }

  // Overwrites the asset description that the next load places the model by, so tests call it
  // before load(). One scale serves all three axes, and a call that omits lookAt switches it off.
  void placement(Vec3 position, Vec3 rotation, float scale, bool lookAt = false) {
    ContentMetadata::Asset& a = dispatch->dataList.asset;
    a.transform.position = {position.x, position.y, position.z};
    a.transform.rotation = {rotation.x, rotation.y, rotation.z};
    a.transform.scale = {scale, scale, scale};
    a.AssetLookAt = lookAt;
  }

  // The last segment of the path names the object looked for in the package, so the two must
  // agree, as /models/chair does with a root node called chair. The /models/ paths contain neither
  // "android" nor "ios", so the platform rule leaves them alone.
  std::string serve(const std::string& path, const std::string& package) {
    server.setFile(path, package, "model/gltf-binary");
    return server.url(path);
  }
  // One fetch, as the dispatcher starts it; true once its routine has ended.
  bool load(const std::string& url) {
    // A true result says only that the routine ended; a failed fetch or an unusable package gives
    // true as well. Tests look at models->model to learn whether anything was placed.
    models->startRoutine(models->downloadSingleModelAB(url));
    return runUntil([&] { return world.routineCount() == 0; });
  }
};

// --- the platform rule

struct PlatformCase {
  const char* name;
  PlatformKind kind;
  const char* url;
  const char* fetched;
  const char* line;  // empty: none
};

class PlatformRule : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformRule, pointsTheUrlAtThePackageOfTheRunningPlatform) {
  const PlatformCase& c = GetParam();
  ModelScene s;
  s.platform.device->kind = c.kind;
  // Drops what the scene logged while it was set up, so that the lines looked for below can only
  // come from setPlatform.
  s.platform.capture.clear();
  EXPECT_EQ(s.models->setPlatform(c.url), c.fetched);
  const bool android = s.log().contains("ANDROID platform to AB determined");
  const bool ios = s.log().contains("iOS platform to AB determined");
  // Both lines are compared in every case, so each case also proves that the other platform's line
  // stays away. With an empty expectation neither may appear.
  EXPECT_EQ(android, std::string(c.line) == "ANDROID platform to AB determined");
  EXPECT_EQ(ios, std::string(c.line) == "iOS platform to AB determined");
}

// The rule replaces plain text wherever it occurs, host included: "studios" contains "ios" and
// becomes "studandroid". It respects case, so /IOS/ and /Android/ stay, yet the platform's line is
// still logged. Editors count as the platform whose packages they show, and Linux neither changes
// the URL nor logs a line.
INSTANTIATE_TEST_SUITE_P(
    Platforms, PlatformRule,
    ::testing::Values(
        PlatformCase{"Android", PlatformKind::Android, "https://h.example/ios/chair", "https://h.example/android/chair",
                     "ANDROID platform to AB determined"},
        PlatformCase{"WindowsEditor", PlatformKind::WindowsEditor, "https://h.example/ios/chair",
                     "https://h.example/android/chair", "ANDROID platform to AB determined"},
        PlatformCase{"AndroidEveryOccurrence", PlatformKind::Android, "https://studios.example/ios/ios-chair",
                     "https://studandroid.example/android/android-chair", "ANDROID platform to AB determined"},
        PlatformCase{"AndroidKeepsCase", PlatformKind::Android, "https://h.example/IOS/chair",
                     "https://h.example/IOS/chair", "ANDROID platform to AB determined"},
        PlatformCase{"Ios", PlatformKind::IOS, "https://h.example/android/chair", "https://h.example/ios/chair",
                     "iOS platform to AB determined"},
        PlatformCase{"MacEditorEveryOccurrence", PlatformKind::MacEditor, "https://android.example/android/chair",
                     "https://ios.example/ios/chair", "iOS platform to AB determined"},
        PlatformCase{"IosKeepsCase", PlatformKind::IOS, "https://h.example/Android/chair",
                     "https://h.example/Android/chair", "iOS platform to AB determined"},
        PlatformCase{"Linux", PlatformKind::Linux, "https://h.example/ios/chair", "https://h.example/ios/chair", ""}),
    caseName);

// --- escaping

struct EscapeCase {
  const char* name;
  const char* text;
  const char* escaped;
};

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, turnsWhatMayNotStandInAUriIntoPercentEscapes) {
  EXPECT_EQ(escapeUriString(GetParam().text), GetParam().escaped);
}

// A percent sign stays only when two hex digits follow it, so text that is already escaped is not
// escaped twice: %2f stays, while 100% becomes 100%25 and %zz becomes %25zz. Characters outside
// ASCII are escaped byte by byte, so the two UTF-8 bytes C3 BC give %C3%BC. New escapes use
// capital hex digits, existing ones keep their case.
INSTANTIATE_TEST_SUITE_P(
    Cases, Escaping,
    ::testing::Values(EscapeCase{"Space", "https://h.example/ios/my chair", "https://h.example/ios/my%20chair"},
                      EscapeCase{"ReservedKept", "https://h.example/a?x=1&y=(2)#top;!*'+,$@[]", "https://h.example/a?x=1&y=(2)#top;!*'+,$@[]"},
                      EscapeCase{"EscapesKept", "https://h.example/my%20chair%2f", "https://h.example/my%20chair%2f"},
                      EscapeCase{"LonePercent", "https://h.example/100%", "https://h.example/100%25"},
                      EscapeCase{"PercentWithoutHex", "https://h.example/%zz", "https://h.example/%25zz"},
                      EscapeCase{"Unsafe", "a\"<>\\^`{|}b", "a%22%3C%3E%5C%5E%60%7B%7C%7Db"},
                      EscapeCase{"NonAscii", "stuhl-\xC3\xBC", "stuhl-%C3%BC"},
                      EscapeCase{"Control", "a\tb\n", "a%09b%0A"}),
    caseName);

// --- placing

TEST(ModelContent, placesTheNamedObjectUnderTheAnchorFromTheDescription) {
  ModelScene s;
  s.placement({5, 0, -10}, {10, 20, 30}, 2);
  ASSERT_TRUE(s.load(s.serve("/models/chair", chairPackage("chair"))));
  SceneObject* placed = s.models->model;
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(s.log().contains("AssetName: chair"));
  EXPECT_EQ(placed->parent(), s.target);
  // The local position is a tenth of the described one: 5 gives 0.5 and -10 gives -1. Scale and
  // rotation are taken over unchanged.
  expectNear(placed->transform().localPosition(), {0.5f, 0, -1});
  expectNear(placed->transform().localEulerAngles(), {10, 20, 30}, 1e-3f);
  expectNear(placed->transform().localScale(), {2, 2, 2});
  EXPECT_FALSE(s.contentPanel->activeSelf());
  EXPECT_FALSE(s.popupWindow->activeSelf());

  // The gestures must sit on the placed root, since moving, scaling or turning a child would leave
  // the rest of the model behind.
  ASSERT_NE(placed->getComponent<MoveGesture>(), nullptr);
  ASSERT_NE(placed->getComponent<ScaleGesture>(), nullptr);
  ASSERT_NE(placed->getComponent<RotateGesture>(), nullptr);
  EXPECT_EQ(placed->getComponent<RotateGesture>()->axis, Vec3(0, -1, 0));
}

TEST(ModelContent, removesEveryCloneMarkFromThePlacedName) {
  ModelScene s;
  // The object is looked up by the escaped name, so the node is written with %20 where the path
  // has a space. Taking out both marks leaves "chair%20", with the escape still in it.
  ASSERT_TRUE(s.load(s.serve("/models/chair(Clone) (Clone)", chairPackage("chair(Clone)%20(Clone)"))));
  ASSERT_NE(s.models->model, nullptr);
  EXPECT_EQ(s.models->model->name(), "chair%20");
}

TEST(ModelContent, sizesEachColliderToItsRenderersWholeBoundsWhileThePlacedScaleHolds) {
  // The expected box is the same for both scales because a collider's size is in the seat's own
  // units: 2 must not be multiplied in, and 0 must not flatten the box.
  for (const float scale : {2.0f, 0.0f}) {
    SCOPED_TRACE(scale);
    ModelScene s;
    // The angle makes a wrong order visible: turned by 45 degrees, the 1 by 1 seat has
    // axis-aligned bounds about 1.41 wide.
    s.placement({0, 0, 0}, {0, 45, 0}, scale);
    ASSERT_TRUE(s.load(s.serve("/models/chair", chairPackage())));
    ASSERT_NE(s.models->model, nullptr);
    SceneObject& seat = s.models->model->child(0);
    EXPECT_EQ(seat.tag(), "Model");
    EXPECT_EQ(s.models->model->tag(), "Untagged") << "only objects with a renderer";
    const BoxCollider* box = seat.getComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    // The whole box of the seat, not half of it, and the 45 degrees of the description came
    // after the sizing: they would have widened it.
    expectNear(box->size, {1, 0.5f, 1});
    expectNear(box->center, {0, 0.25f, 0});
    EXPECT_EQ(s.models->model->getComponent<BoxCollider>(), nullptr);
    // A zero scale is reported in the log but does not stop the model from being placed.
    EXPECT_EQ(s.log().contains("Issue with Scale size: (0, 0, 0)"), scale == 0);
  }
}

TEST(ModelContent, aTapOnTheEdgeOfAPlacedModelHitsItsCollider) {
  ModelScene s;
  s.placement({2, 0, 1}, {0, 30, 0}, 1);
  ASSERT_TRUE(s.load(s.serve("/models/chair", chairPackage())));
  ASSERT_NE(s.models->model, nullptr);
  SceneObject& seat = s.models->model->child(0);
  s.driver.runFrames(1);
  // Near a top corner of the seat, inside its outer half.
  for (const Vec3 local : {Vec3(0.48f, 0.49f, 0.48f), Vec3(-0.48f, 0.49f, -0.3f), Vec3(0.45f, 0.02f, -0.48f)}) {
    // The point goes to the screen and back into a ray through the same camera, as a finger on
    // that spot would. The ray passes through the chosen point, which lies within the half extents
    // 0.5, 0.25 and 0.5 of the seat, so it has to meet a collider of full size.
    const Vec3 screen = s.camera->worldToScreenPoint(seat.transform().transformPoint(local));
    const std::optional<RaycastHit> hit = raycast(s.world, s.camera->screenPointToRay(Vec2(screen)));
    ASSERT_TRUE(hit.has_value()) << local.x << " " << local.y << " " << local.z;
    EXPECT_EQ(&hit->collider->object(), &seat);
  }
  // Three units out along x and z is far beyond the seat's half extent of 0.5, so this ray shows
  // that the collider is not simply hit from everywhere.
  const Vec3 beside = s.camera->worldToScreenPoint(seat.transform().transformPoint({3, 0.25f, 3}));
  EXPECT_FALSE(raycast(s.world, s.camera->screenPointToRay(Vec2(beside))).has_value());
}

TEST(ModelContent, withLookAtTheModelKeepsOnlyItsTurnAboutTheVerticalFacingTheCamera) {
  ModelScene s;
  s.placement({0, 0, 0}, {10, 20, 30}, 1, true);
  ASSERT_TRUE(s.load(s.serve("/models/chair", chairPackage())));
  ASSERT_NE(s.models->model, nullptr);
  // In the marker's frame the camera stands at (3, 2, 0): to the model's right and above.
  s.cameraObject->transform().setLocalPosition({3, 0, 1});
  // The turn follows the camera while frames run, so each move of the camera needs a frame before
  // the angles are read.
  s.driver.runFrames(1);
  // Seen from the model the camera is 3 to the right and 0 ahead, which is a turn of 90 degrees;
  // its height of 2 plays no part. The described angles 10, 20 and 30 are all gone. On the other
  // side, at -3, the turn reads 270.
  expectNear(s.models->model->transform().localEulerAngles(), {0, 90, 0}, 1e-2f);
  s.cameraObject->transform().setLocalPosition({-3, 0, 1});
  s.driver.runFrames(1);
  expectNear(s.models->model->transform().localEulerAngles(), {0, 270, 0}, 1e-2f);
}

TEST(ModelContent, aPackageIsFetchedOnceThenTakenFromTheDiskCacheAlsoAfterARestart) {
  ModelScene s;
  s.platform.device->kind = PlatformKind::Android;
  const std::string url = s.serve("/android/my chair", chairPackage("my%20chair"));
  // The request names /ios/, while only /android/ is served. The platform rule has to rewrite the
  // URL before the fetch, and before the cache is asked, or the loads below find nothing.
  const std::string asWritten = s.server.url("/ios/my chair");
  ASSERT_TRUE(s.load(asWritten));
  ASSERT_NE(s.models->model, nullptr);
  EXPECT_TRUE(s.log().contains("AssetName: my%20chair"));
  ASSERT_TRUE(s.load(asWritten));
  ASSERT_NE(s.models->model, nullptr);
  // Stands for the restart: the package store is opened anew, so the third load can only succeed
  // from what was kept on disk.
  s.platform.reopenPackages();
  ASSERT_TRUE(s.load(asWritten));
  ASSERT_NE(s.models->model, nullptr);
  // Three loads have led to one request. The server counts it under the path with a plain space,
  // although the client asks with %20.
  EXPECT_EQ(s.server.requestCount("/android/my chair"), 1);
  s.driver.runFrames(1);
  EXPECT_EQ(s.world.findAll<manageModel>().size(), 1u);
  EXPECT_EQ(s.target->childCount(), 1u) << "a new fetch destroys the model shown before";
}

TEST(ModelContent, aFailedFetchShowsTheRetryPanelAndPlacesNothing) {
  ModelScene s;
  // Nothing is set for this path, so the server answers 404, and the log has to carry that status
  // along with the message for the user.
  ASSERT_TRUE(s.load(s.server.url("/models/missing")));
  EXPECT_EQ(s.models->model, nullptr);
  EXPECT_TRUE(s.repeatDownload->activeSelf());
  EXPECT_TRUE(s.log().mentions("The model download had an error. Check the internet connection! "));
  EXPECT_TRUE(s.log().mentions("404"));
  EXPECT_FALSE(s.contentPanel->activeSelf());
  EXPECT_FALSE(s.popupWindow->activeSelf());
}

struct NoModelCase {
  const char* name;
  // A function rather than the bytes, so that a package is built when its case runs and not when
  // the cases are listed.
  std::function<std::string()> package;
};

class NoModel : public ::testing::TestWithParam<NoModelCase> {};

// Here the download itself succeeds and its content is of no use. Retrying would bring the same
// bytes, so the pop-up appears and the retry panel stays hidden, the reverse of a failed fetch.
TEST_P(NoModel, placesNothingTellsTheUserAndReleasesThePackage) {
  ModelScene s;
  ASSERT_TRUE(s.load(s.serve("/models/chair", GetParam().package())));
  EXPECT_EQ(s.models->model, nullptr);
  EXPECT_EQ(s.target->childCount(), 0u);
  EXPECT_TRUE(s.popupWindow->activeSelf());
  EXPECT_EQ(s.heading->text, "NO MODEL");
  EXPECT_EQ(s.body->text, "Model was not downloaded");
  EXPECT_FALSE(s.repeatDownload->activeSelf());
  EXPECT_FALSE(s.contentPanel->activeSelf());
  EXPECT_TRUE(s.log().mentions("No model is placed"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoModel,
    ::testing::Values(NoModelCase{"WithoutTheNamedObject", [] { return chairPackage("table"); }},
                      NoModelCase{"NotAPackage", [] { return std::string("<html>gone</html>"); }},
                      NoModelCase{"ReachingOutside", [] { return gltfReferring("../secret.bin"); }},
                      NoModelCase{"NestedTooDeeply",
                                  [] {
                                    // The root carries the wanted name and every part has a valid
                                    // box, so the chain of 200 nodes below it is the one reason
                                    // left to refuse this package.
                                    PackageBuilder b;
                                    int above = b.addNode("chair");
                                    b.addRoot(above);
                                    for (int i = 0; i < 200; ++i) {
                                      const int below = b.addNode("part", b.addBox({0, 0, 0}, {0.1f, 0.1f, 0.1f}));
                                      b.addChild(above, below);
                                      // Each new node becomes the parent of the next, which makes
                                      // the tree deep rather than wide.
                                      above = below;
                                    }
                                    return b.glb();
                                  }}),
    caseName);

TEST(ModelContent, unloadingEndsAFetchUnderWay) {
  ModelScene s;
  const std::string url = s.serve("/models/chair", chairPackage());
  // Slow sending keeps the fetch unfinished after the five frames below; the visible content panel
  // confirms that it is still under way when unloadModel is called.
  s.server.sendSlowly("/models/chair", 32, 0.02);
  s.models->startRoutine(s.models->downloadSingleModelAB(url));
  s.driver.runFrames(5);
  EXPECT_TRUE(s.contentPanel->activeSelf());
  s.models->unloadModel();
  // The routine has to be gone at once, without another frame.
  EXPECT_EQ(s.world.routineCount(), 0u);
  // The HTTP request may outlive the routine, so the test waits for it to finish and then runs
  // more frames. A late result would have its chance to place a model here.
  s.driver.runUntil([&] { return s.platform.http->activeCount() == 0; }, 500, 0.001);
  s.driver.runFrames(5);
  EXPECT_EQ(s.models->model, nullptr);
  EXPECT_EQ(s.target->childCount(), 0u);
}

}  // namespace
}  // namespace qm::test
