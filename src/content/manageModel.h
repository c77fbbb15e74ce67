#pragma once
// The 3D model over a found marker: the row's package URL is pointed at the package built
// for the running platform, fetched through the platform's package cache (downloaded once
// per URL), and the package's object that bears the URL's file name is copied under
// CloudImageTarget, placed, turned and scaled from the content description, given box
// colliders so that a tap on it hits, and given the move, scale and rotate gestures.
//
// When no model can be placed (a package without that object, a download that is no
// package) the pop-up tells the user with heading and body.

#include "content/ContentComponents.h"

#include <string>
#include <vector>

namespace qm {

class InternetConnection;
class PopupControl;
class SceneObject;
class Transform;
class manageLoaders;
class parseData;

class manageModel : public ModelContent {
 public:
  // Peers, found at start.
  class PopupControl* PopupControl = nullptr;
  class parseData* parseData = nullptr;
  class manageLoaders* manageLoaders = nullptr;
  class InternetConnection* InternetConnection = nullptr;
  // Settings bound in the scene.
  SceneObject* CloudImageTarget = nullptr;  // the anchor the model is placed under
  Transform* ARCamera = nullptr;            // what the model faces when look-at is on

  std::vector<std::string> showAssetBundleName;  // the escaped package URL split at "/"
  std::string assetName;                         // the object taken from the package
  SceneObject* model = nullptr;                  // the copy in the scene, or none
  std::string heading = "NO MODEL";
  std::string body = "Model was not downloaded";
  float PosX = 0, PosY = 0, PosZ = 0;
  float OrientationX = 0, OrientationY = 0, OrientationZ = 0;
  float ScaleX = 0, ScaleY = 0, ScaleZ = 0;

  void getModel(const std::string& assetBundleName) { startRoutine(downloadSingleModelAB(assetBundleName)); }
  Routine downloadSingleModelAB(std::string assetBundleName) override;
  // The URL of the package built for the running platform.
  std::string setPlatform(std::string assetBundleName) const;
  // Tags every renderer's object below model (inactive ones too) "Model" and gives it a
  // box collider around the renderer's bounds, in that object's own space.
  void AddMeshCollider(SceneObject& model);
  // Places, turns and scales model from the content description's model entry.
  void AdjustModel();
  void unloadModel() override;

 protected:
  void start() override;
  void update() override;

 private:
  void findPeers();
  void destroyModel();
  void noModel(const std::string& why);
  void debug(const std::string& line) const;
};

}  // namespace qm
