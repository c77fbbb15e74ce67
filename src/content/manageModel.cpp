/*
 * Fetches the package for the running platform, copies one object out of it into the scene and
 * makes that copy touchable. downloadSingleModelAB runs the whole path: it removes the old model,
 * derives the URL and object name, waits for the package, then parents the copy, fits colliders,
 * places it and adds gestures. Colliders are fitted before AdjustModel turns the copy, because
 * they are measured from world-space bounds. The model pointer is null while no copy stands in the
 * scene, and update and AdjustModel do nothing then.
 */
#include "content/manageModel.h"

#include "content/NumberText.h"

#include "cache/InternetConnection.h"
#include "cache/manageLoaders.h"
#include "content/PopupControl.h"
#include "content/parseData.h"
#include "engine/BoxCollider.h"
#include "engine/MeshRenderer.h"
#include "engine/SceneObject.h"
#include "engine/TouchGestures.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Packages.h"
#include "cache/CacheNaming.h"
#include "platform/Platform.h"
#include "platform/UriEscape.h"

#include <charconv>
#include <cmath>
#include <memory>

namespace qm {
namespace {

// Packages are cached under their URL and this one version.
constexpr int kPackageVersion = 1;
// The scale the copy has while its colliders are fitted. AdjustModel then replaces it with the
// description's scale; without parseData it remains.
constexpr float kPlacedScale = 0.4f;
// The placement of the content description is in tenths of a marker width.
constexpr float kPlacementFactor = 10;
constexpr const char* kModelTag = "Model";

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again. from must not be empty, or the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A zero scale on one axis makes the determinant 0, and an infinite or NaN entry spoils it;
// neither matrix has a usable inverse.
bool invertible(const Mat4& m) {
  const float det = glm::determinant(m);
  return det != 0 && std::isfinite(det);
}

// Every renderer on root and below it, inactive ones included, parents before children.
std::vector<MeshRenderer*> renderersBelow(SceneObject& root) {
  std::vector<MeshRenderer*> found;
  std::vector<SceneObject*> pending{&root};
  while (!pending.empty()) {
    SceneObject* o = pending.back();
    pending.pop_back();
    for (std::size_t i = 0; i < o->componentCount(); ++i)
      if (auto* r = dynamic_cast<MeshRenderer*>(&o->component(i)); r && !r->destroyed()) found.push_back(r);
    // Pushed last to first, so that the first child is popped next and the children are visited in
    // their own order.
    for (std::size_t i = o->childCount(); i-- > 0;) pending.push_back(&o->child(i));
  }
  return found;
}

}  // namespace

void manageModel::debug(const std::string& line) const { platformOf(*this).log.write(line); }

void manageModel::start() { findPeers(); }

void manageModel::findPeers() {
  const World& w = world();
  if (!PopupControl) PopupControl = w.find<::qm::PopupControl>(true);
  if (!parseData) parseData = w.find<::qm::parseData>(true);
  if (!manageLoaders) manageLoaders = w.find<::qm::manageLoaders>(true);
  if (!InternetConnection) InternetConnection = w.find<::qm::InternetConnection>(true);
}

// Replaces every lower-case occurrence in the whole URL, folders and file name alike: on Android
// "ios/chair_ios" becomes "android/chair_android". On Linux the URL stays as given.
std::string manageModel::setPlatform(std::string assetBundleName) const {
  switch (platformOf(*this).device.platformKind()) {
    case PlatformKind::Android:
    case PlatformKind::WindowsEditor:
      assetBundleName = replaceAll(std::move(assetBundleName), "ios", "android");
      debug("ANDROID platform to AB determined");
      break;
    case PlatformKind::IOS:
    case PlatformKind::MacEditor:
      assetBundleName = replaceAll(std::move(assetBundleName), "android", "ios");
      debug("iOS platform to AB determined");
      break;
    case PlatformKind::Linux:
      break;
  }
  return assetBundleName;
}

Routine manageModel::downloadSingleModelAB(std::string assetBundleName) {
  Platform& p = platformOf(*this);
  findPeers();
  // Done before any wait, so the old model is gone during the download and a non-null model later
  // can only be the new copy.
  destroyModel();
  assetBundleName = setPlatform(std::move(assetBundleName));
  if (manageLoaders) manageLoaders->TurnOnAssetBundleLoader(true);

  assetBundleName = escapeUriString(assetBundleName);
  // Split after the platform change and the escaping, so the object is looked up in the package
  // under the escaped, platform-specific name.
  showAssetBundleName = splitAt(assetBundleName, '/');
  assetName = showAssetBundleName.back();
  debug("AssetName: " + assetName);

  if (!p.packages) {
    debug("<color=red>No package cache: the model of " + assetBundleName + " cannot be fetched</color>");
    if (manageLoaders) manageLoaders->TurnOnAssetBundleLoader(false);
    co_return;
  }
  while (!p.packages->isReady()) co_await nextFrame();

  // Stopping this routine (unloadModel) drops the request, which lets go of the download.
  PackageRequest request = p.packages->fetch(assetBundleName, kPackageVersion);
  if (manageLoaders) manageLoaders->TurnOnAssetBundleLoader(true);
  while (request.progress() < 1) {
    if (manageLoaders) manageLoaders->AssetBundleLoadingProgress(request.progress());
    co_await waitSeconds(0.1);
  }
  // Progress can be full before the request has finished, and its result is read only after that.
  co_await request;

  if (request.failed()) {
    // A failed download offers the retry panel; a download that succeeds but yields no usable
    // object goes to noModel and its pop-up instead.
    if (InternetConnection && InternetConnection->RepeatDownload) InternetConnection->RepeatDownload->setActive(true);
    debug("<color=red>The model download had an error. Check the internet connection! " + request.error() + "</color>");
    if (manageLoaders) manageLoaders->TurnOnAssetBundleLoader(false);
    request.release();
    co_return;
  }

  std::shared_ptr<AssetPackage> package = request.package();
  // A null package and a package without the name both leave model null, and the test below
  // handles the two together.
  if (package && package->contains(assetName)) model = package->instantiate(assetName, world());
  if (manageLoaders) manageLoaders->TurnOnAssetBundleLoader(false);
  if (!model) {
    noModel(package ? "the package of " + assetBundleName + " holds no object named " + assetName
                    : assetBundleName + " gave no package");
    package.reset();
    request.release();
    co_return;
  }

  // Kept where it is in the world, so that the colliders below are sized with the model
  // square to the world (a singular anchor cannot keep it there: then its own placement).
  const bool keepWorld = CloudImageTarget && invertible(CloudImageTarget->transform().worldMatrix());
  model->setParent(CloudImageTarget, keepWorld);
  model->transform().setLocalScale(Vec3(kPlacedScale));
  // "chair(Clone)" becomes "chair".
  model->setName(replaceAll(model->name(), "(Clone)", ""));
  AddMeshCollider(*model);
  // Placed only after the colliders are fitted: the world bounds of a square turned by 45 degrees
  // are about 1.41 times as wide, and the boxes would be too large.
  AdjustModel();

  model->addComponent<MoveGesture>();
  model->addComponent<ScaleGesture>();
  model->addComponent<RotateGesture>().axis = Vec3(0, -1, 0);

  // The copy keeps the meshes and textures it shows; the rest of the package goes.
  package.reset();
  request.release();
  if (manageLoaders) {
    manageLoaders->TurnOnAssetBundleLoader(false);
    manageLoaders->CheckLinkButtonStatus();
  }
}

void manageModel::noModel(const std::string& why) {
  debug("<color=red>No model is placed: " + why + "</color>");
  if (PopupControl) PopupControl->PopupTurnOn(heading, body);
}

void manageModel::AddMeshCollider(SceneObject& placed) {
  // The renderers are gathered before any collider is added, so the walk does not run over
  // component lists that are changing.
  for (MeshRenderer* renderer : renderersBelow(placed)) {
    SceneObject& o = renderer->object();
    o.setTag(kModelTag);
    // The whole of the world-space bounds, brought back into the object's own space, where
    // the collider lies: the box then moves, turns and scales with the model.
    const Mat4 toWorld = o.transform().worldMatrix();
    // At a world scale of 0.4, bounds 0.8 wide give a local box 0.8 / 0.4 = 2 wide. A matrix
    // without an inverse falls back to the renderer's own local bounds.
    const Bounds local = invertible(toWorld) ? renderer->worldBounds().transformed(glm::inverse(toWorld))
                                             : renderer->localBounds();
    BoxCollider& collider = o.addComponent<BoxCollider>();
    collider.center = local.center;
    collider.size = local.size();
  }
}

// Copies the description's transform into the fields and applies it relative to the anchor; a
// position.x of 5 becomes 5 / 10 = 0.5. Without parseData the copy keeps the placement it was
// given on parenting.
void manageModel::AdjustModel() {
  if (!parseData) findPeers();
  if (!parseData || !model) return;
  const ContentMetadata::AssetTransform& t = parseData->dataList.asset.transform;
  PosX = t.position.x;
  PosY = t.position.y;
  PosZ = t.position.z;
  OrientationX = t.rotation.x;
  OrientationY = t.rotation.y;
  OrientationZ = t.rotation.z;
  ScaleX = t.scale.x;
  ScaleY = t.scale.y;
  ScaleZ = t.scale.z;
  Transform& placed = model->transform();
  placed.setLocalPosition(Vec3(PosX, PosY, PosZ) / kPlacementFactor);
  placed.setLocalEulerAngles({OrientationX, OrientationY, OrientationZ});
  placed.setLocalScale({ScaleX, ScaleY, ScaleZ});
  if (ScaleX == 0 && ScaleY == 0 && ScaleZ == 0) debug("Issue with Scale size: " + vectorText(placed.localScale()));
}

void manageModel::update() {
  if (!model || !ARCamera || !parseData || !parseData->dataList.asset.AssetLookAt) return;
  Transform& t = model->transform();
  // Faces the camera in full, then keeps only the turn about the vertical, so the model stays
  // upright when the camera is above or below it. This replaces the description's rotation in each
  // frame while look-at is on.
  t.lookAt(ARCamera->position());
  t.setLocalEulerAngles({0, t.localEulerAngles().y, 0});
}

void manageModel::destroyModel() {
  if (!model) return;
  world().destroy(*model);
  // Cleared at once, so that update does not reach a destroyed object and a second call does
  // nothing.
  model = nullptr;
}

void manageModel::unloadModel() {
  // Stopped first, so that a download still under way cannot place a new model after this one is
  // removed.
  stopAllRoutines();
  destroyModel();
}

}  // namespace qm
