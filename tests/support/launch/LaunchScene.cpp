#include "support/launch/LaunchScene.h"

#include "engine/Picture.h"

namespace qm::test {

std::string samplePng(int seed) {
  Picture p;
  p.width = 48;
  p.height = 32;
  p.channels = 3;
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height * 3);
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
  platform.bundle->tracking = &tracking;
  SceneObject& canvas = world.createObject("Canvas");
  // Panels and widgets first: the components below bind them before their start runs.
  noInternet = &panel(canvas, "NoInternetConnection", false);
  repeatDownload = &panel(canvas, "RepeatDownload", false);
  workWithoutInternet = &panel(canvas, "WorkWithoutInternet", false);
  cachePanel = &panel(canvas, "CachePanel", true);
  contentPanel = &panel(canvas, "ContentPanel", false);
  linkButton = &panel(canvas, "LinkButton", false);
  mainPanel = &panel(canvas, "MainPanel", true);
  permissionsPanel = &panel(canvas, "PermissionsPanel", false);
  cacheSlider = &cachePanel->createChild("CacheSlider").addComponent<Slider>();
  cacheText = &cachePanel->createChild("CachePercentageText").addComponent<Text>();
  contentSlider = &contentPanel->createChild("ContentSlider").addComponent<Slider>();
  contentText = &contentPanel->createChild("ContentPercentageText").addComponent<Text>();

  SceneObject& ar = world.createObject("AR");
  loaders = &ar.addComponent<manageLoaders>();
  loaders->CachePanel = cachePanel;
  loaders->ContentPanel = contentPanel;
  loaders->LinkButton = linkButton;
  loaders->CacheSlider = cacheSlider;
  loaders->CachePercentageText = cacheText;
  loaders->ContentSlider = contentSlider;
  loaders->ContentPercentageText = contentText;

  connection = &ar.addComponent<InternetConnection>();
  connection->NoInternetConnection = noInternet;
  connection->RepeatDownload = repeatDownload;
  connection->WorkWithoutInternet = workWithoutInternet;
  checker = &ar.addComponent<CheckInternetConnection>();
  preloader = &ar.addComponent<DownloadContent>();
  generator = &ar.addComponent<GenerateTrackers>();
  permissions = &ar.addComponent<ManagePermissions>();
  permissions->MainPanel = mainPanel;
  permissions->PermissionsPanel = permissionsPanel;

  loader = &ar.addComponent<GetSpreadsheetData>();
  loader->Marker_SpreadsheetKey = kSheetKey;
  loader->Marker_SheetName = kSheetName;
  loader->SheetServiceHost = server.url("");
  if (!loader->SheetServiceHost.empty() && loader->SheetServiceHost.back() == '/')
    loader->SheetServiceHost.pop_back();
}

SceneObject& LaunchScene::panel(SceneObject& parent, const char* name, bool shown) {
  SceneObject& o = parent.createChild(name);
  o.setActive(shown);
  return o;
}

std::string LaunchScene::sheetPath() { return std::string("/spreadsheets/d/") + kSheetKey + "/gviz/tq"; }

void LaunchScene::serveSheet(const std::string& csv) { server.setFile(sheetPath(), csv, "text/csv"); }

bool LaunchScene::runUntil(const std::function<bool()>& done, int maxFrames) {
  return driver.runUntil(done, maxFrames, 0.001);
}

bool LaunchScene::runUntilPassEnds(int maxFrames) {
  bool started = false;
  return runUntil(
      [&] {
        if (preloader->passRunning()) started = true;
        return started && !preloader->passRunning();
      },
      maxFrames);
}

}  // namespace qm::test
