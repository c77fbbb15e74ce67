/*
 * Plays clips from the loopback server through WebVideoPlayer and WebAudioPlayer in a real
 * browser. ServedFiles fetches a route into its folder, the player opens or loads the path, and
 * repeated polls bring out what the browser did in the meantime. The tests judge that by the
 * players' state, the video player's events and pixels, and the captured debug lines. Unknown
 * bytes are refused within the call, while bytes that merely start right fail later, during the
 * polls.
 */
#include "platform/Log.h"
#include "browser/media/WebAudioPlayer.h"
#include "browser/media/WebVideoPlayer.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"
#include "web/media/ServedFiles.h"
#include "web/server/MediaRoutes.h"
#include "web/support/WebTest.h"

#include <emscripten/emscripten.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

namespace {

// Module.qmAudio has to exist by now, so the test reads the gain after a clip was loaded.
EM_JS(double, page_audio_gain, (), { return Module.qmAudio.gain.gain.value; });
// The <video> elements the players hold (the camera's is not among them here).
EM_JS(int, page_video_count, (), { return Module.qmVideos ? Object.keys(Module.qmVideos).length : 0; });

}  // namespace

namespace qm::test::web {
namespace {

using ::testing::ElementsAre;

// The colour of a picture's pixel, as red, green, blue and alpha.
std::array<int, 4> colourAt(const Picture& p, int x, int y) {
  // Rows follow each other without gaps: in a picture 40 wide with 3 channels, pixel (2, 1) starts
  // at (40 + 2) * 3 = 126. The cast makes the sum run in size_t. The caller keeps x and y inside
  // the picture.
  const std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * p.channels];
  // A picture without an alpha channel counts as opaque, so the same check of the top pixel serves
  // plain and alpha-packed clips.
  return {px[0], px[1], px[2], p.channels == 4 ? px[3] : 255};
}

// A player fed from the server's clips, polled as the platform polls it each frame.
struct PlayerPage {
  // The player is built from log and files, so both must stay declared above it.
  DebugLog log;
  LogCapture capture{log};
  ServedFiles files;
  WebVideoPlayer player{log, files.files(), "video player"};
  // Counted instead of flagged, so that an event told twice shows up as 2.
  int firstFrames = 0;
  int loops = 0;

  PlayerPage() {
    // Registered before a test can open a clip, so no event is missed. The listeners hold this, so
    // the page must stay where it was built.
    player.firstFrameReady.addListener([this] { ++firstFrames; });
    player.looped.addListener([this] { ++loops; });
  }
  bool until(const std::function<bool()>& done, double seconds = 20) {
    return waitUntil(done, seconds, [this] { player.poll(); });
  }
};

struct ClipCase {
  const char* name;
  const char* route;
  // Gives the size of the picture to show; the frames of an alpha-packed clip are twice as wide as
  // that.
  ClipSpec spec;
};

class WebVideoPlayerClips : public ::testing::TestWithParam<ClipCase> {};

TEST_P(WebVideoPlayerClips, showTheirFirstFrameAtTheirSizeWithTheAlphaUnpacked) {
  const ClipCase& c = GetParam();
  PlayerPage page;
  const std::string path = page.files.fetch(c.route);
  ASSERT_FALSE(path.empty());
  // Set before open, so that the first frame is already unpacked.
  page.player.setAlphaPacked(c.spec.alphaPacked);
  ASSERT_TRUE(page.player.open(path));
  EXPECT_FALSE(page.player.isPrepared()) << "prepared within the call";
  ASSERT_TRUE(page.until([&] { return page.firstFrames > 0; })) << "no first frame within 20 s";
  EXPECT_EQ(page.firstFrames, 1);
  EXPECT_TRUE(page.player.isPrepared());
  EXPECT_FALSE(page.player.isPlaying());
  // The player reports the size of the stored frame, where colour and alpha share the width in two
  // halves; currentFrame below has the single width again.
  EXPECT_EQ(page.player.frameWidth(), c.spec.alphaPacked ? 2 * c.spec.width : c.spec.width);
  EXPECT_EQ(page.player.frameHeight(), c.spec.height);

  const PicturePtr frame = page.player.currentFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, c.spec.width);
  EXPECT_EQ(frame->height, c.spec.height);
  EXPECT_EQ(frame->channels, c.spec.alphaPacked ? 4 : 3);
  // The first frame's colour at the top, fully opaque; an alpha-packed clip is clear below.
  const auto top = colourAt(*frame, c.spec.width / 4, c.spec.height / 4);
  // Coding a video shifts its colours a little, hence the margin of 8 on each channel.
  EXPECT_NEAR(top[0], redOfFrame(0), 8);
  EXPECT_NEAR(top[1], kClipGreen, 8);
  EXPECT_NEAR(top[2], kClipBlue, 8);
  EXPECT_GE(top[3], 250);
  // Same column, three quarters of the way down instead of one: the alpha must be near 0 here and
  // near 255 above, which fails if the alpha half is ignored or read from the wrong place.
  if (c.spec.alphaPacked) EXPECT_LE(colourAt(*frame, c.spec.width / 4, c.spec.height * 3 / 4)[3], 5);
}

INSTANTIATE_TEST_SUITE_P(Clips, WebVideoPlayerClips,
                         ::testing::Values(ClipCase{"plain", "/media/colours.webm", kColoursClip},
                                           ClipCase{"alphaPacked", "/media/alpha.webm", kAlphaClip}),
                         caseName);

TEST(WebVideoPlayer, playsOnTheElementsClockAndTellsEachLoopOnTheFrameLoop) {
  PlayerPage page;
  ASSERT_TRUE(page.player.open(page.files.fetch("/media/colours.webm")));
  page.player.setLooping(true);
  page.player.play();
  EXPECT_TRUE(page.player.isPlaying());
  ASSERT_TRUE(page.until([&] { return page.loops >= 1; }, 20)) << "the 2 s clip did not start over within 20 s";
  // Starting over must not announce the first frame again.
  EXPECT_EQ(page.firstFrames, 1);
  // The loop has just been told, so the time of the 2 s clip must have dropped back; a clock that
  // kept adding up would read 2 or more.
  EXPECT_LT(page.player.time(), 1.5) << "the time is the element's, back near the start";
  // Frames past the first are shown as they come.
  ASSERT_TRUE(page.until([&] { return page.player.time() > 0.5; }, 10));
  // Red rises from frame to frame in this clip, so a value above frame 2's shows that the picture
  // moved on with the time.
  EXPECT_GT(colourAt(*page.player.currentFrame(), 16, 12)[0], redOfFrame(2));
}

TEST(WebVideoPlayer, stopsAtTheEndOfAClipThatDoesNotLoopAndPlaysItAgainFromTheStart) {
  PlayerPage page;
  ASSERT_TRUE(page.player.open(page.files.fetch("/media/colours.webm")));
  page.player.play();
  // Nobody calls pause here: the player has to notice the end by itself.
  ASSERT_TRUE(page.until([&] { return !page.player.isPlaying(); }, 20)) << "the 2 s clip did not end within 20 s";
  EXPECT_EQ(page.loops, 0);
  // The time stays near the end of the 2 s clip instead of returning to 0, unlike the audio
  // player's.
  EXPECT_GT(page.player.time(), 1.8);
  ASSERT_TRUE(page.player.currentFrame()) << "the last frame stays on show";
  page.player.play();
  // A time below 1 after more than 1.8 proves that the second play began again from the start.
  ASSERT_TRUE(page.until([&] { return page.player.time() < 1; }, 10));
  EXPECT_TRUE(page.player.isPlaying());
}

// Bytes that start as a WebM file does, or an MP4 file's first box.
const std::string kWebmHeader("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01", 9);
// The length is given because the text holds zeros and would otherwise end before its first
// character. The literal is split after \x18 because the f of ftyp would be read as one more hex
// digit. That 0x18 is 24, the size of the whole box.
const std::string kFtypHeader("\0\0\0\x18" "ftypisom\0\0\x02\0" "isomiso2", 24);

// Bytes from a fixed seed, with nothing of a video's start but by chance.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  // Must not be 0, as the shifts below would then give 0 for ever. A shorter noise is the
  // beginning of a longer one.
  std::uint32_t state = 2463534242u;
  for (char& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Takes the top 8 of the state's 32 bits as the next byte.
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct FileCase {
  const char* name;
  // A std::string, not a C string, as several of the cases hold zeros.
  std::string bytes;
  bool opens;  // else refused with the debug line, and the browser given nothing
};

class WebVideoPlayerFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(WebVideoPlayerFiles, openOnlyWhenTheyStartAsAVideoContainerDoes) {
  PlayerPage page;
  // The name ends in .mp4 for each case, web page and Ogg included, so the answer can come from
  // the bytes alone.
  const std::string path = page.files.folder() + "/clip.mp4";
  ASSERT_TRUE(page.files.files().writeAll(path, GetParam().bytes));
  EXPECT_EQ(page.player.open(path), GetParam().opens);
  if (GetParam().opens) {
    // The accepted cases are noise after a good start, which no browser can play. Nothing is
    // polled here, so this looks at the check of the start and not at the browser's later verdict.
    EXPECT_THAT(page.capture.lines(), ::testing::IsEmpty());
  } else {
    EXPECT_THAT(page.capture.lines(), ElementsAre("<color=red>The video player cannot open " + path +
                                                  ": the bytes are no WebM, MP4, QuickTime or Ogg video</color>"));
    EXPECT_EQ(page_video_count(), 0) << "the refused bytes were handed to the browser";
  }
}

// The movie-first case is a moov box without an ftyp before it: its size field 0x100 is 256, the 8
// bytes of header plus 248 of noise. The last case has 3 bytes where a box header needs 8, and
// must be refused without reading past them.
INSTANTIATE_TEST_SUITE_P(
    Files, WebVideoPlayerFiles,
    ::testing::Values(FileCase{"htmlPage", "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body></body></html>\n", false},
                      FileCase{"noise", noise(4096), false},
                      FileCase{"webmHeader", kWebmHeader + noise(512), true},
                      FileCase{"ftypHeader", kFtypHeader + noise(512), true},
                      FileCase{"oldQuickTimeMovieFirst", std::string("\0\0\x01\0moov", 8) + noise(248), true},
                      FileCase{"oggHeader", "OggS" + noise(60), true},
                      FileCase{"shorterThanABoxHeader", std::string(3, '\0'), false}),
    caseName);

TEST(WebVideoPlayer, saysWhyAFileCannotBeOpenedOrPlayed) {
  PlayerPage page;
  EXPECT_FALSE(page.player.open(page.files.folder() + "/absent.webm"));
  // A WebM file's start over bytes that are no video: only the browser can tell, later.
  const std::string broken = page.files.folder() + "/broken.webm";
  ASSERT_TRUE(page.files.files().writeAll(broken, kWebmHeader + noise(4096)));
  ASSERT_TRUE(page.player.open(broken));
  // The missing file gave its line within open; the second line comes from the browser by way of
  // poll, so the wait is for two.
  ASSERT_TRUE(page.until([&] { return page.capture.lines().size() >= 2; }));
  EXPECT_THAT(page.capture.lines(),
              ElementsAre("<color=red>The video player cannot open " + page.files.folder() + "/absent.webm: there is no such file</color>",
                          "<color=red>The video player cannot play " + broken + ": this browser plays no video of its kind</color>"));
  EXPECT_FALSE(page.player.isPrepared());
  EXPECT_EQ(page.firstFrames, 0);
}

struct AudioPage {
  DebugLog log;
  LogCapture capture{log};
  ServedFiles files;
  WebAudioPlayer player{log, files.files()};
  bool until(const std::function<bool()>& done, double seconds = 10) {
    return waitUntil(done, seconds, [this] { player.poll(); });
  }
};

struct ToneCase {
  const char* name;
  const char* route;
};

class WebAudioPlayerClips : public ::testing::TestWithParam<ToneCase> {};

TEST_P(WebAudioPlayerClips, playFromTheStartToTheEndAndGoBackThere) {
  AudioPage page;
  std::string error;
  ASSERT_TRUE(page.player.load(page.files.fetch(GetParam().route), error)) << error;
  EXPECT_TRUE(page.player.hasClip());
  page.player.play();
  EXPECT_TRUE(page.player.isPlaying());
  ASSERT_TRUE(page.until([&] { return page.player.position() > 0.2; })) << "the clip never sounded";
  page.player.pause();
  const double paused = page.player.position();
  EXPECT_FALSE(page.player.isPlaying());
  // The condition is never true, so this just polls for 0.3 s, and its result is ignored on
  // purpose.
  page.until([] { return false; }, 0.3);
  EXPECT_DOUBLE_EQ(page.player.position(), paused) << "a paused clip stands still";
  page.player.play();
  // Play after a pause does not resume: the position was past 0.2 and must be lower right away.
  EXPECT_LT(page.player.position(), paused) << "play starts from the start";
  ASSERT_TRUE(page.until([&] { return !page.player.isPlaying(); }, 10)) << "the 1 s clip did not end";
  // At the end the position returns to exactly 0 and the clip stays loaded, ready for another
  // play.
  EXPECT_EQ(page.player.position(), 0);
  EXPECT_TRUE(page.player.hasClip());
  EXPECT_THAT(page.capture.lines(), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tones, WebAudioPlayerClips,
                         ::testing::Values(ToneCase{"wav", "/media/tone.wav"}, ToneCase{"oggVorbis", "/media/tone.ogg"}),
                         caseName);

TEST(WebAudioPlayer, keepsItsVolumeWithinZeroToAHundredFromClipToClip) {
  AudioPage page;
  page.player.setVolume(140);
  EXPECT_EQ(page.player.volume(), 100);
  page.player.setVolume(-3);
  EXPECT_EQ(page.player.volume(), 0);
  // Set while no clip is loaded, so the load below has to carry the volume over.
  page.player.setVolume(35);
  std::string error;
  ASSERT_TRUE(page.player.load(page.files.fetch("/media/tone.wav"), error)) << error;
  EXPECT_EQ(page.player.volume(), 35);
  // Volume 35 of 100 is a gain of 0.35. The browser keeps gains in single precision, hence the
  // small margin.
  EXPECT_NEAR(page_audio_gain(), 0.35, 1e-6) << "the gain the clip plays through";
}

TEST(WebAudioPlayer, refusesWhatIsNoClipAndKeepsTheOneItHeld) {
  AudioPage page;
  std::string error;
  EXPECT_FALSE(page.player.load(page.files.folder() + "/absent.wav", error));
  EXPECT_EQ(error, "cannot read " + page.files.folder() + "/absent.wav");
  EXPECT_FALSE(page.player.hasClip());
  ASSERT_TRUE(page.player.load(page.files.fetch("/media/tone.wav"), error)) << error;
  // New bytes have to be judged before the held clip is given up, or this refusal would leave the
  // player empty.
  EXPECT_FALSE(page.player.load(page.files.fetch("/media/noise.bin"), error));
  EXPECT_EQ(error, "the bytes are no WAV, FLAC, Ogg or MP3 clip");
  EXPECT_TRUE(page.player.hasClip());
  page.player.play();
  ASSERT_TRUE(page.until([&] { return page.player.position() > 0.1; })) << "the clip held before no longer plays";
}

TEST(WebAudioPlayer, dropsAClipTheBrowserCannotDecodeWithADebugLine) {
  AudioPage page;
  std::string error;
  // A WAV header over bytes that are no samples.
  ASSERT_TRUE(page.player.loadBytes(std::string("RIFF\x24\0\0\0WAVEjunk", 16) + std::string(64, '\x7f'), error));
  // Asked for while the browser has not yet decoded the bytes; when the decoding fails, the clip
  // and the wish to play must both go.
  page.player.play();
  ASSERT_TRUE(page.until([&] { return !page.player.hasClip(); })) << "the clip is still held";
  EXPECT_FALSE(page.player.isPlaying());
  // An assertion, since the next line reads the first element.
  ASSERT_EQ(page.capture.lines().size(), 1u);
  EXPECT_THAT(page.capture.lines()[0], ::testing::StartsWith("<color=red>The audio clip cannot be decoded by this browser"));
}

}  // namespace
}  // namespace qm::test::web
