// What a person sees of a found marker's content in the assembled AR scene: the sheet and
// the media served from the loopback server, the tutorial and the start button tapped
// through with the pointer, the marker found on cue, and every frame drawn by the real
// compositor into a 1280 x 720 screen.
#include "app/scenes/ArScene.h"
#include "capture/SocialSharing.h"
#include "categories/Cat.h"
#include "content/LinkOpeners.h"
#include "engine/Opacity.h"
#include "engine/Pointer.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "desktop/gallery/DesktopGallery.h"
#include "render/Compositor.h"
#include "support/SoundFiles.h"
#include "support/VideoClips.h"
#include "support/launch/LaunchScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// gtest builds test names from this, so each case name must be unique in its suite and use only
// letters, digits and underscores.
auto caseName = [](const auto& info) { return std::string(info.param.name); };

// launch() writes the headings and the cells in this order. A cell whose column is not listed here
// never reaches the sheet, so a test that needs another column has to add it.
const std::vector<std::string> kColumns = {
    "Number",    "ImageTargetName", "ImageTargetURL", "ContentType",     "ImageURL",      "ImageURL2",
    "AudioURL",  "AudioVolume",     "VideoLoop",      "VideoURL1",       "Video1StartTime", "Video1EndTime",
    "UseTimeRange", "VideoScale",   "Link1",          "Version"};

// One marker row, by the names of its cells; the number, the marker picture and the
// version are filled in.
using Row = std::map<std::string, std::string>;

// Members are destroyed from the last declared to the first: the compositor, then the scene with
// its world, then the pointer, the server and the platform. Keep that order when adding members
// that refer to one another.
class ContentJourney : public ::testing::Test {
 protected:
  TestPlatform platform;
  LoopbackServer server;
  Pointer pointer;  // outlives the world
  std::unique_ptr<LaunchScene> scene;
  std::unique_ptr<Compositor> compositor;  // goes before the world

  // Releases the compositor while the world it was built on still exists.
  ~ContentJourney() override { compositor.reset(); }

  // Gives only the address; a test puts the file there itself with setFile, or leaves it out when
  // the file is not meant to matter.
  std::string media(const std::string& name) const { return server.url("/media/" + name); }

  // Launches over the sheet of one marker row, taps through the tutorial and the start
  // button, and waits for the marker's target.
  void launch(Row row) {
    // The row is taken by value because it is filled in here, and because operator[] below adds an
    // empty cell for each column the test left out. Cells are written without quotes, so a comma
    // inside one would shift the columns after it.
    server.setFile("/m/marker.png", samplePng(1), "image/png");
    row["Number"] = "1";
    row["ImageTargetName"] = "Marker";
    row["ImageTargetURL"] = server.url("/m/marker.png");
    row["Version"] = "1";
    std::string csv;
    for (std::size_t k = 0; k < kColumns.size(); ++k) csv += (k ? "," : "") + kColumns[k];
    csv += "\n";
    for (std::size_t k = 0; k < kColumns.size(); ++k) csv += (k ? "," : "") + row[kColumns[k]];
    csv += "\n";

    // Set before the scene and the compositor are made, so that both start out with the size the
    // tests measure in.
    platform.device->real().setScreenSize({1280, 720});
    scene = std::make_unique<LaunchScene>(platform, server);
    scene->serveSheet(csv);
    pointer.attach(world());
    compositor = std::make_unique<Compositor>(world(), screenSizeOf(*platform.device), platform.log.writer());
    frames(2);
    // Each tap needs its button to be active already, so the tutorial has to be skipped before the
    // start button is pressed.
    tap("SkipButton");
    tap("StartButton");
    // Waits for the preloader as well as the target, so a test begins with no loading pass under
    // way.
    ASSERT_TRUE(scene->runUntil([&] { return scene->tracking.targets.size() == 1 && !scene->preloader->passRunning(); }));
  }

  // The camera finds the marker straight ahead, upright, filling the middle of the view.
  void findMarker() {
    SceneObject& target = *scene->tracking.targets.at(0);
    // The pose is set before the status, so the target is already in place when it is reported as
    // tracked.
    target.transform().setLocalPosition({0, 0, 2.5f});
    target.transform().setLocalEulerAngles({-90, 0, 0});
    // The target goes by the file name in its picture's address, not by the name "Marker" in the
    // sheet.
    scene->tracking.setStatus("marker.png", TrackingStatus::Tracked);
  }

  World& world() { return scene->world; }
  void frames(int n) { scene->driver.runFrames(n); }
  bool runUntil(const std::function<bool()>& done, int maxFrames = 1500) { return scene->runUntil(done, maxFrames); }
  SceneObject* object(const std::string& name) { return world().activeScene().findObject(name); }
  // False both when no object has the name and when it, or a parent, is inactive.
  bool onShow(const std::string& name) {
    SceneObject* o = object(name);
    return o && o->activeInHierarchy();
  }

  void tap(const std::string& name) {
    SceneObject* o = object(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->activeInHierarchy()) << name;
    // Pressing and releasing fall in separate frames, so the scene sees the button held before it
    // is let go. The two frames after that let the tap take effect before the caller checks
    // anything.
    pointer.press(o->getComponent<RectTransform>()->rect().center());
    frames(1);
    pointer.release();
    frames(2);
  }

  AudioPlayer& audio() { return *platform.audioPlayer; }
};

// --- the video plane keeps a frame's proportions

struct ProportionCase {
  const char* name;
  std::string contentType;
  bool alphaPacked;
};

class VideoProportions : public ContentJourney, public ::testing::WithParamInterface<ProportionCase> {};

// The bounding box of the white pixels in the middle of the composed frame (the buttons'
// white captions lie outside it), in screen pixels.
struct Box {
  // Starts inside out, so the first white pixel sets all four edges. If none is found, the width
  // is -1 - 2^30 + 1, a negative number, and the test's check for more than 20 pixels fails.
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  // Both edges belong to the box: from 600 to 679 is 80 pixels.
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

Box whiteBox(const Picture& frame) {
  Box b;
  // Covers the middle half each way: rows 180 to 539 and columns 320 to 959 of a 1280 x 720 frame.
  for (int y = frame.height / 4; y < frame.height * 3 / 4; ++y)
    for (int x = frame.width / 4; x < frame.width * 3 / 4; ++x) {
      // Pixels lie row by row with their channels side by side. The cast makes the index
      // arithmetic run in size_t.
      const std::uint8_t* p = &frame.pixels[(static_cast<std::size_t>(y) * frame.width + x) * frame.channels];
      // The margin below 255 takes in slightly darkened white; one channel under 230 is enough to
      // leave a pixel out.
      if (p[0] < 230 || p[1] < 230 || p[2] < 230) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  return b;
}

TEST_P(VideoProportions, aRoundDiscInAWideClipIsDrawnRoundOnTheMarker) {
  const ProportionCase& c = GetParam();
  // The clip is far from square, 1280 / 360 or about 3.6 to 1, so a plane with the wrong
  // proportions would visibly squash or stretch the disc.
  server.setFile("/media/wide.mp4", clipBytes({1280, 360, 30, 10, c.alphaPacked, true}), "video/mp4");
  launch({{"ContentType", c.contentType}, {"VideoURL1", media("wide.mp4")}, {"VideoScale", "1"}});
  // An ASSERT that fails inside launch() leaves only launch(). Without this check the test would
  // go on, and findMarker() would reach for a target that may not exist.
  if (HasFatalFailure()) return;
  findMarker();
  ASSERT_TRUE(runUntil([&] { return platform.videoPlayer->isPlaying(); }));
  // Once the content has faded in, its white is white.
  ASSERT_TRUE(runUntil([&] { return opacityOf(*object("ARContent")) >= 1; }));
  // Lets the fully opaque content get into a finished frame before one is read.
  frames(3);

  const PicturePtr frame = compositor->finishedFrame();
  ASSERT_NE(frame, nullptr);
  const Box disc = whiteBox(*frame);
  // Also guards the division below against an empty box.
  ASSERT_GT(disc.width(), 20) << "no disc on show";
  // Allows 8 percent for blurred edges and whole pixels: 100 x 94 gives 1.06 and passes, 100 x 90
  // gives 1.11 and does not.
  EXPECT_NEAR(double(disc.width()) / disc.height(), 1.0, 0.08) << disc.width() << " x " << disc.height();
  // Centred on the marker, which sits in the middle of the view.
  EXPECT_NEAR((disc.left + disc.right) / 2.0, frame->width / 2.0, 4);
  EXPECT_NEAR((disc.top + disc.bottom) / 2.0, frame->height / 2.0, 4);
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoProportions,
                         ::testing::Values(ProportionCase{"plainVideo", "video", false},
                                           ProportionCase{"alphaPackedVideo", "videoalpha", true}),
                         caseName);

// --- audio

std::string longTone() { return encodeTone({SoundFormat::Wav, 8000, 1, 20}); }

TEST_F(ContentJourney, aRowWithAudioAndNoVideoIsHeardOnceLoadedAndTheContentBarGoes) {
  // The tone lasts 20 seconds, so it does not run out by itself while the test is checking that it
  // plays.
  server.setFile("/media/tune.wav", longTone(), "audio/wav");
  launch({{"ContentType", "audio"}, {"AudioURL", media("tune.wav")}, {"AudioVolume", "1"}});
  if (HasFatalFailure()) return;
  findMarker();
  ASSERT_TRUE(runUntil([&] { return audio().hasClip(); }));
  frames(1);
  EXPECT_TRUE(audio().isPlaying());
  EXPECT_FALSE(onShow("ContentPanel"));

  // Lost, it stops; found again, it plays from the cache.
  scene->tracking.setStatus("marker.png", TrackingStatus::NoPose);
  // No frame has run since the status changed, so the sound has to stop within that change itself.
  EXPECT_FALSE(audio().isPlaying());
  findMarker();
  ASSERT_TRUE(runUntil([&] { return audio().isPlaying(); }));
  EXPECT_FALSE(onShow("ContentPanel"));
}

TEST_F(ContentJourney, aLoopingVideosSoundtrackStartsAgainWithEveryLoop) {
  // The 20 second tone outlasts several passes of this clip, so a restart has to come from the
  // loop and not from the track ending.
  server.setFile("/media/loop.mp4", clipBytes({64, 48, 20, 10}), "video/mp4");  // 2 s
  server.setFile("/media/tune.wav", longTone(), "audio/wav");
  launch({{"ContentType", "video"},
          {"VideoURL1", media("loop.mp4")},
          {"VideoLoop", "TRUE"},
          {"VideoScale", "1"},
          {"AudioURL", media("tune.wav")}});
  if (HasFatalFailure()) return;
  findMarker();
  ASSERT_TRUE(runUntil([&] { return platform.videoPlayer->isPlaying() && audio().isPlaying(); }));
  for (int loop = 0; loop < 2; ++loop) {
    // Stopped part way through a pass, the track waits for the next one.
    ASSERT_TRUE(runUntil([&] { return platform.videoPlayer->time() > 1.0; }));
    // Stopping the track by hand makes a restart visible. The frame after it shows that the track
    // does not resume in the middle of a pass.
    audio().stop();
    frames(1);
    ASSERT_FALSE(audio().isPlaying());
    // The time was past 1.0, so a value under 0.5 means that the video has gone back to its start.
    ASSERT_TRUE(runUntil([&] { return platform.videoPlayer->time() < 0.5; }));
    EXPECT_TRUE(audio().isPlaying()) << "after loop " << loop + 1;
  }
}

struct VolumeCase {
  const char* name;
  std::string cell;
  float volume;  // on the player's scale, 100 full
};

class AudioVolumes : public ContentJourney, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(AudioVolumes, readUpToOneAsAFractionAndAboveAsAPercentage) {
  server.setFile("/media/tune.wav", longTone(), "audio/wav");
  launch({{"ContentType", "audio"}, {"AudioURL", media("tune.wav")}, {"AudioVolume", GetParam().cell}});
  if (HasFatalFailure()) return;
  findMarker();
  ASSERT_TRUE(runUntil([&] { return audio().hasClip(); }));
  EXPECT_FLOAT_EQ(audio().volume(), GetParam().volume);
}

// Up to 1 the cell is a fraction, so 0.8 gives 80 and 1 gives 100, not 1 percent. Above 1 it is
// already a percentage, so 80 stays 80. The result is held between 0 and 100, which turns 150 into
// 100 and -3 into 0.
INSTANTIATE_TEST_SUITE_P(Cells, AudioVolumes,
                         ::testing::Values(VolumeCase{"eightTenthsIsEightyPercent", "0.8", 80},
                                           VolumeCase{"oneIsFullVolume", "1", 100},
                                           VolumeCase{"zeroIsSilent", "0", 0},
                                           VolumeCase{"eightyIsEightyPercent", "80", 80},
                                           VolumeCase{"aboveAHundredIsFullVolume", "150", 100},
                                           VolumeCase{"belowZeroIsSilent", "-3", 0}),
                         caseName);

// --- the gallery of a row whose variant time does not read

TEST_F(ContentJourney, aMalformedVariantTimeLeavesNoGalleryButtonsToTap) {
  // Both pictures really are on the server, so a request count of zero below means that they were
  // not asked for, not that they were missing.
  server.setFile("/media/one.png", samplePng(2), "image/png");
  server.setFile("/media/two.png", samplePng(3), "image/png");
  // The start time "ten" is the cell that does not read; the end time beside it is well formed.
  launch({{"ContentType", "video"},
          {"ImageURL", media("one.png")},
          {"ImageURL2", media("two.png")},
          {"UseTimeRange", "TRUE"},
          {"VideoURL1", media("never.mp4")},
          {"Video1StartTime", "ten"},
          {"Video1EndTime", "12:00"}});
  if (HasFatalFailure()) return;
  findMarker();
  frames(10);
  EXPECT_FALSE(onShow("NextPreviousButtonPanel"));
  EXPECT_FALSE(onShow("NormalImagePlane"));
  EXPECT_TRUE(onShow("ARScanFrame"));
  EXPECT_EQ(server.requestCount("/media/one.png") + server.requestCount("/media/two.png"), 0);
}

// --- the category that stands for the whole table

TEST_F(ContentJourney, theAllMarkersCategoryShowsAPictureWithoutAskingTheServer) {
  // The picture's address has no file behind it, and the sheet has no category column, so the
  // entry has to get its picture from somewhere else.
  launch({{"ContentType", "image"}, {"ImageURL", media("one.png")}});
  if (HasFatalFailure()) return;
  // The category entry is found by the name "1", the same name that is tapped further down.
  ASSERT_TRUE(runUntil([&] { return object("1") != nullptr; }));
  frames(5);
  SceneObject* entry = object("1");
  ASSERT_EQ(entry->getComponent<Cat>()->Category, "All markers");
  tap("CategoriesButton");
  const Image* picture = entry->findChild("Picture")->getComponent<Image>();
  ASSERT_NE(picture->picture, nullptr);
  EXPECT_GT(picture->picture->width, 0);
  EXPECT_FALSE(platform.capture.mentions("NO SUCH URL"));

  tap("1");
  ASSERT_TRUE(onShow("CategoryDetails"));
  // Compares the pointers: the details have to show the very picture of the entry, not another one
  // that looks alike.
  EXPECT_EQ(object("CategoryDetails")->findChild("Content")->findChild("Picture")->getComponent<Image>()->picture,
            picture->picture);
}

// --- sharing and links

struct ShareCase {
  const char* name;
  bool launcherFails;
};

class Sharing : public ContentJourney, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(Sharing, showsAFolderHoldingJustTheSharedFileOrSaysOnScreenThatItFailed) {
  const fs::path args = platform.folder / "launcher-args.txt";
  const fs::path launcher = platform.folder / "launcher.sh";
  std::ofstream(launcher) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << args.string() << "'\nexit "
                          << (GetParam().launcherFails ? 3 : 0) << "\n";
  // The script needs the execute permission to be started as a program.
  fs::permissions(launcher, fs::perms::owner_all);
  DesktopShare share{(platform.folder / "shared").string(), launcher.string()};
  // Set before launch(), which builds the scene on this platform. The share is a local variable,
  // so the pointer is cleared again at the end of the test.
  platform.bundle->share = &share;
  launch({{"ContentType", "image"}, {"ImageURL", media("one.png")}});
  if (HasFatalFailure()) return;
  // Polling once per frame lets the share notice that the launcher has ended, which the wait on
  // sharing() depends on.
  const ListenerId polling = world().frameStarted.addListener([&share] { share.poll(); });

  // A photo just taken, among the cache files of the data folder.
  const std::string photo = platform.dataFolder + "/AR_1.png";
  // Placed in the data folder so that a share which opened that folder itself would show more than
  // this one file.
  std::ofstream(photo) << "photo";
  world().find<ShareButton>(true)->ShowButton(photo);
  frames(1);
  tap("ShareButton");
  ASSERT_TRUE(runUntil([&] { return !share.sharing(); }));
  frames(2);

  std::ifstream in(args);
  std::string opened;
  // The script wrote the path it was given as one line, so the first line is the folder that was
  // opened.
  ASSERT_TRUE(std::getline(in, opened));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(opened)) names.push_back(e.path().filename().string());
  // An exact comparison: one more file in the folder fails it just as a missing photo does.
  EXPECT_EQ(names, std::vector<std::string>{"AR_1.png"});
  EXPECT_EQ(onShow("PopupWindow"), GetParam().launcherFails);
  if (GetParam().launcherFails) {
    EXPECT_EQ(object("PopupWindow")->findChild("Heading")->getComponent<Text>()->text, SocialSharing::kFailedHeading);
  }
  // The listener holds a reference to the local share, while the world lives on until the fixture
  // is destroyed, so it has to go before the test returns.
  world().frameStarted.removeListener(polling);
  platform.bundle->share = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Launchers, Sharing,
                         ::testing::Values(ShareCase{"theDesktopOpensTheFolder", false},
                                           ShareCase{"theDesktopRefuses", true}),
                         caseName);

TEST_F(ContentJourney, aMarkerLinkTheDeviceRefusesIsToldInThePopUp) {
  server.setFile("/media/one.png", samplePng(2), "image/png");
  server.setFile("/media/clip.mp4", clipBytes({}), "video/mp4");
  launch({{"ContentType", "video"},
          {"ImageURL", media("one.png")},
          {"VideoURL1", media("clip.mp4")},
          {"VideoScale", "1"},
          {"Link1", "ftp://files.example.org/a"}});
  if (HasFatalFailure()) return;
  findMarker();
  // The link button is not there at once after the marker is found, so the test waits for it
  // before tapping.
  ASSERT_TRUE(runUntil([&] { return onShow("LinkButton"); }));
  tap("LinkButton");
  ASSERT_TRUE(onShow("PopupWindow"));
  EXPECT_EQ(object("PopupWindow")->findChild("Heading")->getComponent<Text>()->text, kLinkFailedHeading);
  // The message has to name the refused address; the rest of its wording is left open.
  EXPECT_NE(object("PopupWindow")->findChild("Body")->getComponent<Text>()->text.find("ftp://files.example.org/a"),
            std::string::npos);
}

}  // namespace
}  // namespace qm::test
