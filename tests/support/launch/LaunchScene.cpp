/*
 * Sets up the AR scene over a test's platform, server and tracking engine, and runs its frames
 * until a condition holds. The constructor attaches the platform to the world, puts the tracking
 * engine in the bundle, builds the scene with its sheet host set to the loopback server, and then
 * looks up the objects and components that tests use. A sheet is served separately, under the path
 * made from the same key the scene was given.
 */
#include "support/launch/LaunchScene.h"

#include "app/scenes/ArScene.h"
#include "engine/Picture.h"
#include "engine/Scene.h"

#include <stdexcept>

namespace qm::test {

std::string samplePng(int seed) {
  Picture p;
  p.width = 48;
  p.height = 32;
  p.channels = 3;
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  // The seed shifts every value by 31 modulo 256, so nearby seeds give different pictures: pixel
  // (1, 0), channel 2 is 107 for seed 0 and 138 for seed 1.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c)
        p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 3 + c] =
            static_cast<std::uint8_t>((x * 7 + y * 13 + c * 50 + seed * 31) % 256);
  OpenCvPictures pictures;
  return pictures.encodePng(p).value();
}

LaunchScene::LaunchScene(TestPlatform& p, LoopbackServer& s) : platform(p), server(s) {
  platform.attach(world);
  tracking.setWorld(world);
  // The bundle belongs to the platform and outlives this scene; a relaunch over the same platform
  // points it at the new scene's engine.
  platform.bundle->tracking = &tracking;
  ArSceneSettings settings;
  settings.sheetKey = kSheetKey;
  settings.sheetName = kSheetName;
  settings.sheetHost = server.url("");
  // The sheet path begins with a slash, so the host is kept without one at its end.
  if (!settings.sheetHost.empty() && settings.sheetHost.back() == '/') settings.sheetHost.pop_back();
  Scene& scene = world.activeScene();
  buildArScene(scene, settings);

  // A missing object stops the setup with its name, before a test can meet a null pointer.
  const auto object = [&scene](const char* name) {
    SceneObject* o = scene.findObject(name);
    if (!o) throw std::logic_error(std::string("the AR scene has no ") + name);
    return o;
  };
  noInternet = object("NoInternetConnection");
  repeatDownload = object("RepeatDownload");
  workWithoutInternet = object("WorkWithoutInternet");
  cachePanel = object("CachePanel");
  contentPanel = object("ContentPanel");
  linkButton = object("LinkButton");
  mainPanel = object("MainPanel");
  permissionsPanel = object("PermissionsPanel");
  cacheSlider = object("CacheSlider")->getComponent<Slider>();
  cacheText = object("CachePercentageText")->getComponent<Text>();
  contentSlider = object("ContentSlider")->getComponent<Slider>();
  contentText = object("ContentPercentageText")->getComponent<Text>();

  loaders = world.find<manageLoaders>(true);
  connection = world.find<InternetConnection>(true);
  checker = world.find<CheckInternetConnection>(true);
  preloader = world.find<DownloadContent>(true);
  generator = world.find<GenerateTrackers>(true);
  permissions = world.find<ManagePermissions>(true);
  loader = world.find<GetSpreadsheetData>(true);
}

std::string LaunchScene::sheetPath() { return std::string("/spreadsheets/d/") + kSheetKey + "/gviz/tq"; }

void LaunchScene::serveSheet(const std::string& csv) { server.setFile(sheetPath(), csv, "text/csv"); }

bool LaunchScene::runUntil(const std::function<bool()>& done, int maxFrames) {
  return driver.runUntil(done, maxFrames, 0.001);
}

bool LaunchScene::runUntilPassEnds(int maxFrames) {
  // No pass need be running at the first check, so idle alone doesn't count as the end. Readings
  // of idle, running, running, idle finish at the fourth.
  bool started = false;
  return runUntil(
      [&] {
        if (preloader->passRunning()) started = true;
        return started && !preloader->passRunning();
      },
      maxFrames);
}

}  // namespace qm::test
