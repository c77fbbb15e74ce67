// Screenshots: what the stored picture shows, the file names, and a file that cannot be
// written.
#include "capture/CaptureScene.h"
#include "capture/GalleryManager.h"
#include "capture/ScreenshotsForStores.h"
#include "capture/SnapshotShare.h"
#include "capture/TimeTexts.h"
#include "capture/getScreenshotImage.h"
#include "engine/Keyboard.h"
#include "platform/desktop/Compositor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

using Rgb = std::array<std::uint8_t, 3>;
const Vec4 kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kYellow{1, 1, 0, 1};
const Rgb kRedPixel{255, 0, 0}, kGreenPixel{0, 255, 0};

// JPEG moves colours a little.
bool near(const Rgb& a, const Rgb& b, int tolerance = 0) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
  return true;
}

// Which compositor makes the frames: the small one of the tests, or the desktop's own.
enum class Composer { SceneFrames, Desktop };

struct Screenshots : ::testing::Test {
  explicit Screenshots(Composer composer = Composer::SceneFrames) {
    if (composer == Composer::Desktop) {
      compositor = std::make_unique<Compositor>(s.world, *s.platform.device, s.platform.log);
      s.platform.bundle->screen = compositor.get();
    }
  }
  CaptureScene s;
  std::unique_ptr<Compositor> compositor;  // goes before the world
  GalleryManager& gallery = s.world.createObject("Gallery").addComponent<GalleryManager>();
  // Hidden for the capture: a red panel in the lower left. Kept: a green one at the top right.
  SceneObject& hidden = s.panel("Hidden", {20, 20}, {100, 60}, kRed);
  SceneObject& kept = s.panel("Kept", {200, 100}, {80, 50}, kGreen);

  Picture decodeFile(const std::string& path) {
    auto p = s.platform.pictures.decode(readBytes(path));
    EXPECT_TRUE(p.ok()) << path;
    return p ? std::move(p).value() : Picture{};
  }
  // The stored picture lacks the hidden panel and keeps the other; the screen shows both
  // again afterwards.
  void expectHiddenOnlyInThePicture(const std::string& path, int tolerance) {
    ASSERT_TRUE(fs::exists(path)) << path;
    const Picture shot = decodeFile(path);
    ASSERT_EQ(shot.width, CaptureScene::kWidth);
    ASSERT_EQ(shot.height, CaptureScene::kHeight);
    EXPECT_TRUE(near(pixelAt(shot, 70, 50), background(), tolerance));
    EXPECT_TRUE(near(pixelAt(shot, 240, 125), kGreenPixel, tolerance));
    s.driver.runFrames(1);
    EXPECT_TRUE(hidden.activeSelf());
    EXPECT_TRUE(near(pixelAt(*screen().finishedFrame(), 70, 50), kRedPixel));
  }
  ScreenFrames& screen() { return *s.platform.bundle->screen; }
  // A corner where nothing is drawn.
  Rgb background() { return pixelAt(*screen().finishedFrame(), 2, 178); }
};

struct HiddenObjects : Screenshots, ::testing::WithParamInterface<Composer> {
  HiddenObjects() : Screenshots(GetParam()) {}
};

TEST_P(HiddenObjects, aSnapshotLeavesItsHiddenObjectsOutOfThePictureAnnouncesTheFileAndHandsItToTheGallery) {
  auto& snap = s.world.createObject("Snap").addComponent<SnapshotShare>();
  snap.GalleryManager = &gallery;
  snap.objectsFromHide = {&hidden, nullptr};
  std::vector<std::string> announced;
  snap.onScreenshotTaked.addListener([&](std::string path) {
    announced.push_back(path);
    EXPECT_FALSE(hidden.activeSelf());  // raised before the objects come back
  });
  s.driver.runFrames(2);
  snap.Snapshot();
  const std::string path = s.data("AR_" + timeTextA(s.clock.local) + ".png");
  ASSERT_TRUE(s.runUntil([&] { return s.log().contains(path); }));
  EXPECT_EQ(announced, std::vector<std::string>{path});
  expectHiddenOnlyInThePicture(path, 0);
  EXPECT_EQ(snap.screenImage, nullptr);
  ASSERT_TRUE(s.runUntil([&] { return fs::exists(s.album("QuillmarkAR.png")); }));
  EXPECT_EQ(readBytes(s.album("QuillmarkAR.png")), readBytes(path));
  EXPECT_TRUE(s.log().contains("Permission result: Granted"));
}

TEST_P(HiddenObjects, aPreviewCaptureLeavesTheUserOnTheUploadPanelWithTheCaptureInThePreview) {
  SceneObject& all = hidden;
  SceneObject& camera = s.panel("CameraPanel", {140, 20}, {40, 40}, kBlue);
  SceneObject& scan = s.panel("scanLine", {0, 90}, {320, 4}, kYellow);
  SceneObject& upload = s.panel("UploadUpdatePanel", {0, 150}, {30, 30}, kBlue);
  upload.setActive(false);
  SceneObject& preview = s.panel("Preview", {290, 0}, {30, 30}, kBlue, &upload);
  SceneObject& placeholder = preview.createChild("Placeholder");
  auto& shot = s.world.createObject("Shot").addComponent<getScreenshotImage>();
  shot.SelectedImage = preview.getComponent<Image>();
  shot.AllPanel = &all;
  shot.CameraPanel = &camera;
  shot.scanLine = &scan;
  shot.UploadUpdatePanel = &upload;
  s.driver.runFrames(2);
  EXPECT_EQ(shot.GalleryManager, &gallery);

  shot.Snapshot();
  EXPECT_FALSE(all.activeSelf());
  EXPECT_FALSE(camera.activeSelf());
  EXPECT_FALSE(scan.activeSelf());
  const std::string path = s.data("BrenmoorAR_" + timeTextB(s.clock.utc) + ".jpg");
  ASSERT_TRUE(s.runUntil([&] { return upload.activeSelf(); }));
  EXPECT_EQ(shot.ScreenshotPath, path);
  const Picture picture = decodeFile(path);
  EXPECT_TRUE(near(pixelAt(picture, 160, 40), background(), 12));  // the camera panel
  EXPECT_TRUE(near(pixelAt(picture, 160, 91), background(), 12));  // the scan line
  expectHiddenOnlyInThePicture(path, 12);
  EXPECT_TRUE(all.activeSelf());
  EXPECT_TRUE(scan.activeSelf());
  EXPECT_FALSE(camera.activeSelf());
  EXPECT_EQ(shot.SelectedImage->picture, shot.ImageToShare);
  ASSERT_NE(shot.ImageToShare, nullptr);
  EXPECT_FALSE(placeholder.activeSelf());
  EXPECT_EQ(s.platform.device->vibrations, 1);
  ASSERT_TRUE(s.runUntil([&] { return fs::exists(s.album("QuillmarkAR.jpg")); }));
}

TEST_P(HiddenObjects, theKeyAStartsAStorePictureNamedAfterTheScreenSize) {
  Keyboard keyboard;
  keyboard.attach(s.world);
  auto& store = s.world.createObject("Store").addComponent<ScreenshotsForStores>();
  store.HideUIPanels = {&hidden};
  s.driver.runFrames(2);
  keyboard.press("A");
  const std::string path = s.data("ARApp_320x180_" + timeTextA(s.clock.local) + ".png");
  ASSERT_TRUE(s.runUntil([&] { return s.log().contains("Saved Screenshot: " + path); }));
  EXPECT_EQ(store.path, path);
  expectHiddenOnlyInThePicture(path, 0);
  // Store pictures stay out of the gallery.
  s.driver.runFrames(5);
  EXPECT_FALSE(fs::exists(s.picturesFolder));
}

INSTANTIATE_TEST_SUITE_P(Composers, HiddenObjects, ::testing::Values(Composer::SceneFrames, Composer::Desktop),
                         [](const auto& info) {
                           return std::string(info.param == Composer::Desktop ? "desktopCompositor" : "sceneFrames");
                         });

TEST_F(Screenshots, aStorePictureNameCarriesTheScreenSizeAndTimeTextA) {
  auto& store = s.world.createObject("Store").addComponent<ScreenshotsForStores>();
  s.driver.runFrames(1);
  EXPECT_EQ(store.capturePath(1080, 2340), s.data("ARApp_1080x2340_15072024020709.png"));
}

TEST_F(Screenshots, twoSnapshotsInTheSameSecondLeaveOneFileHoldingTheLaterPicture) {
  auto& snap = s.world.createObject("Snap").addComponent<SnapshotShare>();
  s.driver.runFrames(1);
  const std::string path = snap.capturePath();
  snap.Snapshot();
  ASSERT_TRUE(s.runUntil([&] { return s.log().contains(path); }));
  kept.getComponent<Image>()->color = kBlue;
  s.platform.capture.clear();
  snap.Snapshot();
  ASSERT_TRUE(s.runUntil([&] { return s.log().contains(path); }));
  EXPECT_TRUE(near(pixelAt(decodeFile(path), 240, 125), {0, 0, 255}));
  int captures = 0;
  for (const std::string& f : listFiles(s.platform.dataFolder)) captures += f.rfind("AR_", 0) == 0;
  EXPECT_EQ(captures, 1);
}

// Something in the way of the file: a folder of the capture's name, which no write can
// replace (even for root, which file permissions would not stop).
TEST_F(Screenshots, aCaptureThatCannotBeWrittenSaysSoShowsTheScreenAgainAndTheNextOneWorks) {
  auto& snap = s.world.createObject("Snap").addComponent<SnapshotShare>();
  snap.GalleryManager = &gallery;
  snap.objectsFromHide = {&hidden};
  int announced = 0;
  snap.onScreenshotTaked.addListener([&](std::string) { ++announced; });
  s.driver.runFrames(1);
  const std::string blocked = snap.capturePath();
  fs::create_directories(blocked);

  snap.Snapshot();
  ASSERT_TRUE(s.runUntil([&] { return s.log().mentions("Could not store the capture " + blocked); }));
  s.driver.runFrames(5);
  EXPECT_TRUE(hidden.activeSelf());
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(snap.screenImage, nullptr);
  EXPECT_FALSE(fs::exists(s.picturesFolder));
  for (const std::string& f : listFiles(s.platform.dataFolder)) EXPECT_EQ(f.find(".tmp-"), std::string::npos) << f;

  s.clock.local.second += 1;
  snap.Snapshot();
  const std::string next = snap.capturePath();
  ASSERT_TRUE(s.runUntil([&] { return s.log().contains(next); }));
  EXPECT_EQ(announced, 1);
  expectHiddenOnlyInThePicture(next, 0);
}

TEST_F(Screenshots, aPreviewCaptureThatCannotBeWrittenPutsThePanelsBackAndKeepsTheLastPreview) {
  SceneObject& camera = s.panel("CameraPanel", {140, 20}, {40, 40}, kBlue);
  SceneObject& upload = s.panel("UploadUpdatePanel", {0, 150}, {30, 30}, kBlue);
  upload.setActive(false);
  auto& shot = s.world.createObject("Shot").addComponent<getScreenshotImage>();
  shot.AllPanel = &hidden;
  shot.CameraPanel = &camera;
  shot.UploadUpdatePanel = &upload;
  s.driver.runFrames(1);
  fs::create_directories(shot.capturePath());
  shot.Snapshot();
  ASSERT_TRUE(s.runUntil([&] { return s.log().mentions("Could not store the capture"); }));
  s.driver.runFrames(3);
  EXPECT_TRUE(hidden.activeSelf());
  EXPECT_TRUE(camera.activeSelf());
  EXPECT_FALSE(upload.activeSelf());
  EXPECT_EQ(shot.ImageToShare, nullptr);
  EXPECT_EQ(s.platform.device->vibrations, 0);
}

TEST_F(Screenshots, withoutAComposedScreenACaptureSaysSoAndPutsTheObjectsBack) {
  s.platform.bundle->screen = nullptr;
  auto& snap = s.world.createObject("Snap").addComponent<SnapshotShare>();
  snap.objectsFromHide = {&hidden};
  s.driver.runFrames(1);
  snap.Snapshot();
  s.driver.runFrames(5);
  EXPECT_TRUE(s.log().mentions("No finished screen frame to capture"));
  EXPECT_TRUE(hidden.activeSelf());
}

}  // namespace
}  // namespace qm::test
