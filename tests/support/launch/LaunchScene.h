#pragma once
// The viewer's AR scene, as the app builds it, over the real desktop services, a
// temporary data folder, a loopback server that plays the sheet service and a tracking
// engine that the test drives.

#include "cache/DownloadContent.h"
#include "cache/InternetConnection.h"
#include "cache/manageLoaders.h"
#include "catalogue/GetSpreadsheetData.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TestPlatform.h"
#include "support/TestTrackingEngine.h"
#include "tracking/GenerateTrackers.h"
#include "tracking/ManagePermissions.h"

#include <memory>
#include <string>

namespace qm::test {

inline constexpr const char* kSheetKey = "sheet-key";
inline constexpr const char* kSheetName = "Markers";

// A small picture with some structure, encoded as PNG.
std::string samplePng(int seed);

class LaunchScene {
 public:
  // platform and server outlive the scene; a relaunch builds a new scene over the same.
  LaunchScene(TestPlatform& platform, LoopbackServer& server);

  // The path the loopback server answers for the sheet.
  static std::string sheetPath();
  void serveSheet(const std::string& csv);

  // Frames until the first pass has run to its end (or stopped), at most maxFrames.
  bool runUntilPassEnds(int maxFrames = 3000);
  bool runUntil(const std::function<bool()>& done, int maxFrames = 3000);

  TestPlatform& platform;
  LoopbackServer& server;
  TestTrackingEngine tracking;  // outlives the world
  FrameDriver driver{0.02};
  World& world = driver.world();

  GetSpreadsheetData* loader = nullptr;
  DownloadContent* preloader = nullptr;
  InternetConnection* connection = nullptr;
  CheckInternetConnection* checker = nullptr;
  manageLoaders* loaders = nullptr;
  GenerateTrackers* generator = nullptr;
  ManagePermissions* permissions = nullptr;

  SceneObject* noInternet = nullptr;
  SceneObject* repeatDownload = nullptr;
  SceneObject* workWithoutInternet = nullptr;
  SceneObject* cachePanel = nullptr;
  SceneObject* contentPanel = nullptr;
  SceneObject* linkButton = nullptr;
  SceneObject* mainPanel = nullptr;
  SceneObject* permissionsPanel = nullptr;
  Slider* cacheSlider = nullptr;
  Text* cacheText = nullptr;
  Slider* contentSlider = nullptr;
  Text* contentText = nullptr;
};

}  // namespace qm::test
