#pragma once
// The on-screen progress indicators: the cache bar shown while marker pictures preload,
// the content bar shown while a found marker's media downloads, and the link button.

#include "engine/Component.h"

#include <string>

namespace qm {

class ContentDispatch;
class SceneObject;
class Slider;
class Text;

// "50%" for 0.5: the integer part of progress × 100 in single precision, cut toward zero.
std::string percentageText(float progress);

class manageLoaders : public Component {
 public:
  // Settings bound in the scene.
  SceneObject* AssetBundleLoader = nullptr;  // not driven: packages use the content bar
  Slider* AssetBundleSlider = nullptr;       // not driven, likewise
  Slider* ContentSlider = nullptr;
  Slider* CacheSlider = nullptr;
  Text* ContentPercentageText = nullptr;
  Text* CachePercentageText = nullptr;
  SceneObject* CachePanel = nullptr;
  SceneObject* ContentPanel = nullptr;
  SceneObject* LinkButton = nullptr;
  // Found at start.
  ContentDispatch* parseData = nullptr;

  void LoadingCache(float progress);
  void ContentProgress(float progress);
  void TurnOnLoader(bool status);
  void TurnOnAssetBundleLoader(bool status) { TurnOnLoader(status); }
  void AssetBundleLoadingProgress(float progress) { ContentProgress(progress); }
  void CheckLinkButtonStatus();
  void UnloadLinkButton();

 protected:
  void start() override;
};

}  // namespace qm
