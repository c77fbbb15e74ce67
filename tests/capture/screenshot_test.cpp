// Screenshots: what the stored picture shows, the file names, and a file that cannot be
// written.
#include "capture/CaptureScene.h"
#include "capture/GalleryManager.h"
#include "capture/ScreenshotsForStores.h"
#include "capture/SnapshotShare.h"
#include "capture/TimeTexts.h"
#include "capture/getScreenshotImage.h"
#include "engine/Keyboard.h"
#include "desktop/store/DiskFaults.h"
#include "render/Compositor.h"
#include "support/CaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

using Rgb = std::array<std::uint8_t, 3>;
// Panel colours are floats from 0 to 1, while decoded pixels are bytes from 0 to 255, so the same
// red is 1 here and 255 in the pixel constants below.
const Vec4 kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kYellow{1, 1, 0, 1};
const Rgb kRedPixel{255, 0, 0}, kGreenPixel{0, 255, 0};

// JPEG moves colours a little.
bool near(const Rgb& a, const Rgb& b, int tolerance = 0) {
  // Each channel is compared on its own: with a tolerance of 12, a green of 243 still matches 255
  // and 242 does not. The subtraction is done in int, so its sign survives until std::abs. The
  // default of 0 asks for exact equality, which suits PNG files and screen frames.
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
  return true;
}

// Which compositor makes the frames: the small one of the tests, or the desktop's own.
enum class Composer { SceneFrames, Desktop };

// The fixture of the whole file: a scene with two panels and a gallery, composed by whichever
// compositor the constructor chooses. Plain TEST_F tests get the small one through the default
// argument.
struct Screenshots : ::testing::Test {
  explicit Screenshots(Composer composer = Composer::SceneFrames) {
    // Members are initialised before this body runs, so the desktop compositor is made over a
    // world that already has its panels. The bundle receives a plain pointer and the fixture keeps
    // the ownership.
    if (composer == Composer::Desktop) {
      compositor = std::make_unique<Compositor>(s.world, screenSizeOf(*s.platform.device), s.platform.log.writer());
      s.platform.bundle->screen = compositor.get();
    }
  }
  CaptureScene s;
  std::unique_ptr<Compositor> compositor;  // goes before the world
  GalleryManager& gallery = s.world.createObject("Gallery").addComponent<GalleryManager>();
  // Hidden for the capture: a red panel in the lower left. Kept: a green one at the top right.
  SceneObject& hidden = s.panel("Hidden", {20, 20}, {100, 60}, kRed);
  // The tests probe the middle of each panel: (200 + 80/2, 100 + 50/2) is (240, 125) here, and (20
  // + 100/2, 20 + 60/2) is (70, 50) for the hidden one. Moving or resizing a panel means changing
  // those coordinates too.
  SceneObject& kept = s.panel("Kept", {200, 100}, {80, 50}, kGreen);

  // ASSERT macros need a void function, so a failed decode is recorded with EXPECT and an empty
  // picture is returned. Callers that go on to read pixels have to check its size first.
  Picture decodeFile(const std::string& path) {
    auto p = s.platform.pictures.decode(readBytes(path));
    EXPECT_TRUE(p.ok()) << path;
    return p ? std::move(p).value() : Picture{};
  }
  // The stored picture lacks the hidden panel and keeps the other; the screen shows both
  // again afterwards.
  void expectHiddenOnlyInThePicture(const std::string& path, int tolerance) {
    // A failed ASSERT leaves this helper only; the calling test carries on with its next line. The
    // size checks come before the pixel probes because a picture that could not be decoded comes
    // back empty.
    ASSERT_TRUE(fs::exists(path)) << path;
    const Picture shot = decodeFile(path);
    ASSERT_EQ(shot.width, CaptureScene::kWidth);
    ASSERT_EQ(shot.height, CaptureScene::kHeight);
    EXPECT_TRUE(near(pixelAt(shot, 70, 50), background(), tolerance));
    EXPECT_TRUE(near(pixelAt(shot, 240, 125), kGreenPixel, tolerance));
    // One more frame is composed before the screen is probed, so that the frame read is one drawn
    // after the panel came back. The screen is compared exactly, whatever the file's tolerance,
    // since it has not been through JPEG.
    s.driver.runFrames(1);
    EXPECT_TRUE(hidden.activeSelf());
    EXPECT_TRUE(near(pixelAt(*screen().finishedFrame(), 70, 50), kRedPixel));
  }
  // Looked up in the bundle on each call, so it follows the compositor that the constructor put
  // there.
  ScreenFrames& screen() { return *s.platform.bundle->screen; }
  // A corner where nothing is drawn.
  Rgb background() { return pixelAt(*screen().finishedFrame(), 2, 178); }
};

// GoogleTest sets the parameter before it constructs the fixture, which is why GetParam() can
// already be used in the constructor.
struct HiddenObjects : Screenshots, ::testing::WithParamInterface<Composer> {
  HiddenObjects() : Screenshots(GetParam()) {}
};

// Follows one snapshot to its end: file written, path announced, objects shown again, copy placed
// in the album. The null entry in the list of objects to hide checks that an empty slot is passed
// over.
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
  // Comparing the whole vector checks the path and also that the event came exactly once.
  EXPECT_EQ(announced, std::vector<std::string>{path});
  expectHiddenOnlyInThePicture(path, 0);
  EXPECT_EQ(snap.screenImage, nullptr);
  // The album copy is waited for separately, because the path can be logged before the gallery has
  // finished. Comparing the bytes then shows that the file was copied as it is and not encoded
  // again.
  ASSERT_TRUE(s.runUntil([&] { return fs::exists(s.album("QuillmarkAR.png")); }));
  EXPECT_EQ(readBytes(s.album("QuillmarkAR.png")), readBytes(path));
  EXPECT_TRUE(s.log().contains("Permission result: Granted"));
}

// The panels end in different states on purpose: the general panel and the scan line return, the
// camera panel stays hidden and the upload panel opens. The red panel stands in as the general
// one, so the shared picture check applies here too.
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
  // The test never assigns this reference; the component has found the gallery by itself once
  // frames have run.
  EXPECT_EQ(shot.GalleryManager, &gallery);

  shot.Snapshot();
  // No frame has run since Snapshot(), so these checks show that the panels are hidden within the
  // call itself.
  EXPECT_FALSE(all.activeSelf());
  EXPECT_FALSE(camera.activeSelf());
  EXPECT_FALSE(scan.activeSelf());
  const std::string path = s.data("BrenmoorAR_" + timeTextB(s.clock.utc) + ".jpg");
  ASSERT_TRUE(s.runUntil([&] { return upload.activeSelf(); }));
  EXPECT_EQ(shot.ScreenshotPath, path);
  const Picture picture = decodeFile(path);
  // Both probes lie inside panels that must be missing: the camera panel covers 140 to 180 by 20
  // to 60, with its middle at (160, 40), and the scan line covers heights 90 to 94.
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

// Drives the capture through the keyboard instead of calling the component, so the key binding is
// covered as well. The 320x180 in the name is the size of the test screen.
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
  // The fixture has a gallery, so a save would be possible. Five frames give a late one time to
  // appear, and a missing pictures folder shows that nothing was put there.
  EXPECT_FALSE(fs::exists(s.picturesFolder));
}

// Runs each HiddenObjects test twice, once per compositor, so both must give the same pictures.
INSTANTIATE_TEST_SUITE_P(Composers, HiddenObjects, ::testing::Values(Composer::SceneFrames, Composer::Desktop),
                         [](const auto& info) {
                           return std::string(info.param == Composer::Desktop ? "desktopCompositor" : "sceneFrames");
                         });

TEST_F(Screenshots, aStorePictureNameCarriesTheScreenSizeAndTimeTextA) {
  auto& store = s.world.createObject("Store").addComponent<ScreenshotsForStores>();
  s.driver.runFrames(1);
  // The size comes from the arguments, not from the 320 by 180 test screen.
  EXPECT_EQ(store.capturePath(1080, 2340), s.data("ARApp_1080x2340_15072024020709.png"));
}

// Which capture component takes the pictures.
struct SameNameCase {
  const char* name;
  // Makes the component; gives the operation that takes one capture and the path of the
  // latest stored one.
  std::function<std::pair<std::function<void()>, std::function<std::string()>>(CaptureScene&)> make;
  std::string written;  // the name its time text gives
};

// Uses the fixture's default constructor, so these cases run on the small compositor only; the
// parameter picks the capturing component instead.
class CapturesOfOneName : public Screenshots, public ::testing::WithParamInterface<SameNameCase> {};

TEST_P(CapturesOfOneName, neverReplaceOneAnotherTheLaterTakesTheNextFreeName) {
  const SameNameCase& c = GetParam();
  const auto [take, latest] = c.make(s);
  s.driver.runFrames(1);
  const fs::path written = s.data(c.written);
  // Builds the expected numbered name, with the number between stem and extension: for 2,
  // "AR_15072024020709.png" becomes "AR_15072024020709_2.png".
  const auto numbered = [&](int n) {
    return (written.parent_path() / (written.stem().string() + "_" + std::to_string(n) + written.extension().string()))
        .string();
  };
  // Takes one capture and waits until the component reports the expected path, so a capture stored
  // under another name fails the wait.
  const auto capture = [&](const std::string& expected) {
    take();
    return s.runUntil([&] { return latest() == expected; });
  };

  ASSERT_TRUE(capture(written.string()));
  const std::string first = readBytes(written);
  // The panel turns blue after the first capture, so the later pictures differ from it. Had a
  // later one replaced the first file, both the byte comparison and the green probe below would
  // fail.
  kept.getComponent<Image>()->color = kBlue;
  ASSERT_TRUE(capture(numbered(2)));
  // Whatever has the next name, a folder too, is passed by.
  fs::create_directories(numbered(3));
  ASSERT_TRUE(capture(numbered(4)));

  EXPECT_EQ(readBytes(written), first);
  EXPECT_TRUE(near(pixelAt(decodeFile(written.string()), 240, 125), kGreenPixel, 12));
  EXPECT_TRUE(near(pixelAt(decodeFile(numbered(2)), 240, 125), {0, 0, 255}, 12));
  EXPECT_TRUE(near(pixelAt(decodeFile(numbered(4)), 240, 125), {0, 0, 255}, 12));
  EXPECT_TRUE(fs::is_directory(numbered(3)));
}

INSTANTIATE_TEST_SUITE_P(
    Capturers, CapturesOfOneName,
    ::testing::Values(
        SameNameCase{"snapshot",
                     [](CaptureScene& s) {
                       auto& snap = s.world.createObject("Snap").addComponent<SnapshotShare>();
                       // Shared by the listener and the reader returned below, because both
                       // outlive this function; a local string would be gone by the time they run.
                       // The component can be captured by reference, since the world owns it.
                       auto stored = std::make_shared<std::string>();
                       snap.onScreenshotTaked.addListener([stored](std::string path) { *stored = path; });
                       return std::pair(std::function<void()>([&snap] { snap.Snapshot(); }),
                                        std::function<std::string()>([stored] { return *stored; }));
                     },
                     "AR_15072024020709.png"},
        SameNameCase{"preview",
                     [](CaptureScene& s) {
                       auto& shot = s.world.createObject("Shot").addComponent<getScreenshotImage>();
                       return std::pair(std::function<void()>([&shot] { shot.Snapshot(); }),
                                        std::function<std::string()>([&shot] { return shot.ScreenshotPath; }));
                     },
                     "BrenmoorAR_06152024 120709.jpg"},
        SameNameCase{"storePicture",
                     [](CaptureScene& s) {
                       auto& store = s.world.createObject("Store").addComponent<ScreenshotsForStores>();
                       return std::pair(std::function<void()>([&store] { store.SnapshotTrigger(); }),
                                        std::function<std::string()>([&store] { return store.path; }));
                     },
                     "ARApp_320x180_15072024020709.png"}),
    caseName);

// The time text has no month and a 12-hour clock without AM or PM: a morning and an
// evening capture at the same clock time share the written name.
TEST_F(Screenshots, aMorningAndAnEveningSnapshotOfTheSameClockTimeAreBothKept) {
  auto& snap = s.world.createObject("Snap").addComponent<SnapshotShare>();
  std::vector<std::string> announced;
  snap.onScreenshotTaked.addListener([&](std::string path) { announced.push_back(path); });
  s.driver.runFrames(1);
  // The text for this time is "15072024100709": day 15, minute 07, year 2024, hour 10, minute 07,
  // second 09. At 22:07:09 the hour is written as 10 again, so the second snapshot gets the ending
  // "_2".
  s.clock.local = {2024, 6, 15, 10, 7, 9};
  snap.Snapshot();
  ASSERT_TRUE(s.runUntil([&] { return announced.size() == 1; }));
  s.clock.local = {2024, 6, 15, 22, 7, 9};
  snap.Snapshot();
  ASSERT_TRUE(s.runUntil([&] { return announced.size() == 2; }));
  EXPECT_EQ(announced, (std::vector<std::string>{s.data("AR_15072024100709.png"), s.data("AR_15072024100709_2.png")}));
  for (const std::string& path : announced) EXPECT_TRUE(fs::is_regular_file(path)) << path;
}

// The disk is full as the capture is written (file permissions would not stop root).
TEST_F(Screenshots, aCaptureThatCannotBeWrittenSaysSoShowsTheScreenAgainAndTheNextOneWorks) {
  auto& snap = s.world.createObject("Snap").addComponent<SnapshotShare>();
  snap.GalleryManager = &gallery;
  snap.objectsFromHide = {&hidden};
  int announced = 0;
  snap.onScreenshotTaked.addListener([&](std::string) { ++announced; });
  s.driver.runFrames(1);
  const std::string blocked = snap.capturePath();
  // ENOSPC is the system's error for a full device. The text "AR_" is how snapshot file names
  // begin, and the check for leftovers below looks for the same text.
  DiskFaults::arm({DiskOperation::Write, 1, DiskFault::Once, "AR_", ENOSPC});

  snap.Snapshot();
  ASSERT_TRUE(s.runUntil([&] { return s.log().mentions("Could not store the capture " + blocked); }));
  // The checks that follow are mostly about things that must not happen, so a few frames pass
  // first to let a late event or gallery save show itself.
  s.driver.runFrames(5);
  EXPECT_TRUE(hidden.activeSelf());
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(snap.screenImage, nullptr);
  EXPECT_FALSE(fs::exists(s.picturesFolder));
  EXPECT_THAT(listFiles(s.platform.dataFolder), ::testing::Not(::testing::Contains(::testing::HasSubstr("AR_"))));
  DiskFaults::disarm();

  // The clock stands still unless a test moves it. One second more turns the name's ending from
  // 020709 into 020710, so the second capture does not share a name with the failed one.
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
  DiskFaults::arm({DiskOperation::Write, 1, DiskFault::Once, shot.ScreenhotName, ENOSPC});
  shot.Snapshot();
  ASSERT_TRUE(s.runUntil([&] { return s.log().mentions("Could not store the capture"); }));
  s.driver.runFrames(3);
  EXPECT_TRUE(hidden.activeSelf());
  // After a failure the camera panel comes back and the upload panel stays closed, the reverse of
  // a successful capture, so the user can try again from the same place.
  EXPECT_TRUE(camera.activeSelf());
  EXPECT_FALSE(upload.activeSelf());
  // No capture had succeeded before this one, so the last preview to be kept is none at all.
  EXPECT_EQ(shot.ImageToShare, nullptr);
  EXPECT_EQ(s.platform.device->vibrations, 0);
  DiskFaults::disarm();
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
