// The video players on FFmpeg's libraries, on the frame loop of a world over the manual clock:
// real clips written by the test, whose frames tell their numbers.
#include "desktop/DesktopPlatform.h"
#include "desktop/media/FfmpegVideoPlayer.h"
#include "support/FrameDriver.h"
#include "support/TestPlatform.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <thread>
#include <vector>

namespace qm::test {
namespace {

// Turns a case's name into the test's name, so those names may hold only letters, digits and
// underscores and must differ within a suite.
auto caseName = [](const auto& info) { return std::string(info.param.name); };

// A clip of 20 frames at 10 per second: frame n is due from n / 10 seconds.
const ClipSpec kClip{};

// A platform attached to a driven world, with a fresh clip in the platform's folder. At the
// default 0.05 s a frame, two frames of the loop pass for each frame of the clip, so n loop frames
// of playing move it by n / 2 clip frames.
struct PlayerScene {
  TestPlatform platform;
  FrameDriver driver;
  World& world = driver.world();
  FfmpegVideoPlayer& player = *platform.videoPlayer;
  std::string clip = (platform.folder / "clip.mp4").string();

  explicit PlayerScene(double frameSeconds = 0.05, const ClipSpec& spec = kClip) : driver(frameSeconds) {
    platform.attach(world);
    writeClip(clip, spec);
  }
  // Reads the number out of the picture itself, so it tells what is really on show. -1 means no
  // frame is on show, which keeps that apart from frame 0.
  int shownFrame() const {
    const PicturePtr frame = player.currentFrame();
    return frame ? frameNumberOf(*frame) : -1;
  }
};

TEST(VideoPlayer, isPreparedAtTheFrameAfterOpenAndRaisesFirstFrameReadyOnTheFrameLoop) {
  PlayerScene s;
  int raised = 0;
  bool inFrame = false;
  std::thread::id raisedOn;
  // Notes the thread and whether the world was inside a frame, since the event must come from the
  // frame loop and not from a decoding thread.
  s.player.firstFrameReady.addListener([&] {
    ++raised;
    inFrame = s.world.inFrame();
    raisedOn = std::this_thread::get_id();
  });

  // Opening only starts the work: until a frame has run there is no size, no picture and no event.
  ASSERT_TRUE(s.player.open(s.clip));
  EXPECT_FALSE(s.player.isPrepared());
  EXPECT_EQ(s.player.frameWidth(), 0);
  EXPECT_EQ(s.player.currentFrame(), nullptr);
  EXPECT_EQ(raised, 0);

  s.driver.runFrames(1);
  EXPECT_TRUE(s.player.isPrepared());
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(inFrame);
  EXPECT_EQ(raisedOn, std::this_thread::get_id());
  EXPECT_EQ(s.player.frameWidth(), kClip.width);
  EXPECT_EQ(s.player.frameHeight(), kClip.height);
  EXPECT_EQ(s.shownFrame(), 0);
  // Opened with autoplay off: it waits at its first frame.
  EXPECT_FALSE(s.player.isPlaying());
  // Ten frames are 0.5 s, which would reach frame 5 if the clip were playing.
  s.driver.runFrames(10);
  EXPECT_EQ(s.shownFrame(), 0);
  EXPECT_EQ(raised, 1);
}

// One run of the 2 s clip. Time counts from the frame that prepares the player, so the position is
// framesAfterPrepared x frameSeconds, wrapped at 2 s when looping and held at the last frame when
// not.
struct PlayCase {
  const char* name;
  double frameSeconds;
  bool looping;
  int framesAfterPrepared;
  int shown;        // the frame number on show then
  bool playing;
  double time;      // seconds into the clip of that frame
  friend std::ostream& operator<<(std::ostream& os, const PlayCase& c) { return os << c.name; }
};

class Playing : public ::testing::TestWithParam<PlayCase> {};

// For the slow loop, 3 frames of 0.25 s give 0.75 s: frame 7 is due from 0.7 s and frame 8 only
// from 0.8 s. For the slow looping clip, 9 x 0.3 = 2.7 s wraps to 0.7 s, again frame 7.
TEST_P(Playing, showsTheFrameDueAtTheFrameTime) {
  const PlayCase& c = GetParam();
  PlayerScene s(c.frameSeconds);
  s.player.setLooping(c.looping);
  ASSERT_TRUE(s.player.open(s.clip));
  // Play is asked before the player is prepared. The request must be kept, and the preparing frame
  // still shows frame 0.
  s.player.play();
  s.driver.runFrames(1);  // prepared, first frame on show
  s.driver.runFrames(c.framesAfterPrepared);
  EXPECT_EQ(s.shownFrame(), c.shown);
  EXPECT_EQ(s.player.isPlaying(), c.playing);
  // The time reported is that of the frame on show, not the running position: at 0.75 s it is 0.7.
  EXPECT_NEAR(s.player.time(), c.time, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Playing,
    ::testing::Values(
        PlayCase{"halfwayAtTwoFramesOfTheLoopPerFrameOfTheClip", 0.05, false, 20, 10, true, 1.0},
        PlayCase{"aSlowLoopSkipsTheFramesBetween", 0.25, false, 3, 7, true, 0.7},
        PlayCase{"aClipThatDoesNotLoopStopsOnItsLastFrame", 0.05, false, 60, 19, false, 1.9},
        PlayCase{"aLoopingClipStartsOverAfterItsLastFrame", 0.05, true, 50, 5, true, 0.5},
        PlayCase{"aSlowLoopingClipWrapsToTheFrameDue", 0.3, true, 9, 7, true, 0.7}),
    caseName);

TEST(VideoPlayer, pauseHoldsThePositionAndPlayGoesOnFromThere) {
  PlayerScene s;
  ASSERT_TRUE(s.player.open(s.clip));
  s.player.play();
  // One frame prepares the player, six more are 0.3 s and reach frame 3.
  s.driver.runFrames(1 + 6);
  EXPECT_EQ(s.shownFrame(), 3);
  s.player.pause();
  EXPECT_FALSE(s.player.isPlaying());
  // A full second passes while paused. None of it may count, so the 4 frames after play add just
  // 0.2 s and lead from frame 3 to frame 5.
  s.driver.runFrames(20);
  EXPECT_EQ(s.shownFrame(), 3);
  s.player.play();
  s.driver.runFrames(4);
  EXPECT_EQ(s.shownFrame(), 5);
}

TEST(VideoPlayer, playAfterTheEndOfAClipThatDoesNotLoopStartsOver) {
  PlayerScene s;
  ASSERT_TRUE(s.player.open(s.clip));
  s.player.play();
  // 59 frames after the preparing one are 2.95 s, well past the 2 s of the clip, so it has stopped
  // by itself.
  s.driver.runFrames(60);
  ASSERT_FALSE(s.player.isPlaying());
  s.player.play();
  s.driver.runFrames(1);
  EXPECT_EQ(s.shownFrame(), 0);
  s.driver.runFrames(4);
  EXPECT_EQ(s.shownFrame(), 2);
}

TEST(VideoPlayer, loopingSwitchedOnBeforeTheEndCarriesOnIntoTheNextPass) {
  PlayerScene s;
  ASSERT_TRUE(s.player.open(s.clip));
  s.player.play();
  // 1.5 s in, the clip has been played without looping so far. The switch must still take effect
  // for the end that comes 0.5 s later.
  s.driver.runFrames(1 + 30);
  s.player.setLooping(true);
  s.driver.runFrames(20);  // 2.5 s in
  EXPECT_TRUE(s.player.isPlaying());
  // 2.5 s less one pass of 2 s is 0.5 s, hence frame 5.
  EXPECT_EQ(s.shownFrame(), 5);
}

// Each pass of a looping clip is told as it starts with its first frame on show, and a
// clip that does not loop tells none.
TEST(VideoPlayer, aLoopingClipTellsEveryNewPassAsItsFirstFrameShows) {
  PlayerScene s;
  std::vector<int> shownWhenTold;
  // Stores which frame was on show at the moment of the event. A 0 proves that the new pass's
  // first frame had already replaced the last frame of the old one.
  s.player.looped.addListener([&] { shownWhenTold.push_back(s.shownFrame()); });
  s.player.setLooping(true);
  ASSERT_TRUE(s.player.open(s.clip));
  s.player.play();
  // The first frame prepares at 0 s and the other 119 reach 5.95 s. New passes began at 2 s and 4
  // s, so two are told: the start of the first pass does not count. One more frame reaches 6 s and
  // tells the third.
  s.driver.runFrames(1 + 40 * 3 - 1);  // three passes of 2 s in 0.05 s frames, less one frame
  EXPECT_EQ(shownWhenTold, (std::vector<int>{0, 0}));
  s.driver.runFrames(1);
  EXPECT_EQ(shownWhenTold.size(), 3u);

  s.player.setLooping(false);
  // 3 s is more than the rest of the current pass, so the clip reaches its end and stops without
  // telling another pass.
  s.driver.runFrames(60);
  EXPECT_FALSE(s.player.isPlaying());
  EXPECT_EQ(shownWhenTold.size(), 3u);
}

TEST(VideoPlayer, stopGoesBackToTheStartUnpreparedAndPrepareOpensTheSourceAgain) {
  PlayerScene s;
  int raised = 0;
  s.player.firstFrameReady.addListener([&] { ++raised; });
  // Setting the source and preparing it are separate steps here, where open does both at once.
  s.player.setSource(s.clip);
  s.player.prepare();
  s.driver.runFrames(1);
  s.player.play();
  s.driver.runFrames(8);
  EXPECT_EQ(s.shownFrame(), 4);

  // Stop drops the picture, the size and the prepared state but keeps the source, which is what
  // lets prepare work again without a path. Close, at the end of the test, clears the source as
  // well.
  s.player.stop();
  EXPECT_FALSE(s.player.isPrepared());
  EXPECT_FALSE(s.player.isPlaying());
  EXPECT_EQ(s.player.currentFrame(), nullptr);
  EXPECT_EQ(s.player.frameWidth(), 0);
  EXPECT_EQ(s.player.source(), s.clip);

  s.player.prepare();
  s.driver.runFrames(1);
  EXPECT_TRUE(s.player.isPrepared());
  // The event comes once per preparation, so the second prepare raises it again.
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(s.shownFrame(), 0);

  s.player.close();
  EXPECT_TRUE(s.player.source().empty());
  EXPECT_FALSE(s.player.isPrepared());
}

TEST(VideoPlayer, playOnAPlayerWithASourceButNothingOpenPreparesFirst) {
  PlayerScene s;
  s.player.setSource(s.clip);
  s.player.play();
  // The player counts as playing as soon as play is asked, before anything has been decoded.
  EXPECT_TRUE(s.player.isPlaying());
  s.driver.runFrames(1);
  EXPECT_TRUE(s.player.isPrepared());
  s.driver.runFrames(4);
  EXPECT_EQ(s.shownFrame(), 2);
}

// The clip's frames are twice kClip.width, with colour and alpha packed side by side. The player
// must put them together into one RGBA picture of half that width.
TEST(VideoPlayer, alphaPackingCompositesTheTwoHalvesIntoOneTransparentFrame) {
  PlayerScene s(0.05, ClipSpec{.alphaPacked = true});
  s.player.setAlphaPacked(true);
  ASSERT_TRUE(s.player.open(s.clip));
  s.driver.runFrames(1);
  const PicturePtr frame = s.player.currentFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->channels, 4);
  EXPECT_EQ(frame->width, kClip.width);
  EXPECT_EQ(frame->height, kClip.height);
  // The player reports the file's frames, twice as wide.
  EXPECT_EQ(s.player.frameWidth(), 2 * kClip.width);

  // Reads one byte of a tightly packed picture with four channels a pixel; channel 3 is the alpha.
  auto at = [&](int x, int y, int channel) {
    return static_cast<int>(frame->pixels[(static_cast<std::size_t>(y) * frame->width + x) * 4 + channel]);
  };
  // Samples at a quarter and at three quarters of the height, well away from the middle where
  // opaque turns to clear. The values are compared with a margin, not exactly.
  const int x = kClip.width / 2;
  EXPECT_NEAR(at(x, kClip.height / 4, 0), redOfFrame(0), 6);
  EXPECT_NEAR(at(x, kClip.height / 4, 1), kClipGreen, 6);
  EXPECT_NEAR(at(x, kClip.height / 4, 2), kClipBlue, 6);
  EXPECT_GE(at(x, kClip.height / 4, 3), 245);       // opaque above
  EXPECT_LE(at(x, 3 * kClip.height / 4, 3), 10);    // clear below
}

// The same packed clip without the switch: the layout is not detected from the file, so both
// halves stay visible in an RGB picture of full width.
TEST(VideoPlayer, withoutAlphaPackingTheWholeFrameIsShownOpaque) {
  PlayerScene s(0.05, ClipSpec{.alphaPacked = true});
  ASSERT_TRUE(s.player.open(s.clip));
  s.driver.runFrames(1);
  const PicturePtr frame = s.player.currentFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->channels, 3);
  EXPECT_EQ(frame->width, 2 * kClip.width);
}

TEST(VideoPlayer, aMissingFileOrOneThatIsNoVideoIsRefusedWithADebugLine) {
  PlayerScene s;
  const std::string missing = (s.platform.folder / "missing.mp4").string();
  EXPECT_FALSE(s.player.open(missing));
  EXPECT_TRUE(s.platform.capture.mentions("The video player cannot open " + missing + ": there is no such file"));

  const std::string junk = (s.platform.folder / "junk.mp4").string();
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the player opens it.
  std::ofstream(junk) << "this is not a video";
  // Either the container is refused at once or no frame decodes; nothing plays.
  const bool opened = s.player.open(junk);
  s.player.play();
  s.driver.runFrames(3);
  EXPECT_FALSE(s.player.isPrepared());
  EXPECT_FALSE(s.player.isPlaying());
  EXPECT_EQ(s.player.currentFrame(), nullptr);
  // The words differ with the stage at which the file was refused, so the expected line is chosen
  // by what open returned.
  EXPECT_TRUE(s.platform.capture.mentions(opened ? "The video player cannot play " + junk
                                                 : "The video player cannot open " + junk));
}

// Both players have the same file open but only one is told to play. Ten frames bring that one to
// frame 5, while the other is prepared and waits at frame 0.
TEST(VideoPlayer, bothPlayersOfThePlatformPlayApartFromEachOther) {
  PlayerScene s;
  FfmpegVideoPlayer& engine = *s.platform.engineVideoPlayer;
  ASSERT_TRUE(s.player.open(s.clip));
  ASSERT_TRUE(engine.open(s.clip));
  s.player.play();
  s.driver.runFrames(1 + 10);
  EXPECT_EQ(s.shownFrame(), 5);
  EXPECT_EQ(frameNumberOf(*engine.currentFrame()), 0);
  EXPECT_FALSE(engine.isPlaying());
}

// Uses the real DesktopPlatform instead of the test one, to prove that attach alone connects both
// players to the world's frames.
TEST(VideoPlayer, theDesktopPlatformHasBothPlayersAndMovesThemOnEveryFrame) {
  TempFolder folder;
  DesktopSettings settings;
  settings.dataFolder = (folder / "data").string();
  settings.logToStderr = false;
  auto p = DesktopPlatform::create(settings);
  ASSERT_TRUE(p) << p.error();
  FrameDriver driver(0.05);
  (*p)->attach(driver.world());
  VideoPlayer* external = (*p)->bundle().videoPlayer;
  VideoPlayer* engine = (*p)->bundle().engineVideoPlayer;
  ASSERT_NE(external, nullptr);
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(external, engine);

  const std::string clip = (folder / "clip.mp4").string();
  writeClip(clip, kClip);
  for (VideoPlayer* player : {external, engine}) {
    ASSERT_TRUE(player->open(clip));
    player->play();
  }
  driver.runFrames(1 + 4);
  EXPECT_EQ(frameNumberOf(*external->currentFrame()), 2);
  EXPECT_EQ(frameNumberOf(*engine->currentFrame()), 2);
}

}  // namespace
}  // namespace qm::test
