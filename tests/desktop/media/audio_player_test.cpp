/*
 * Tests sound from the decoder up to the output, on tones that encodeTone makes at run time.
 * SoundClip is compared with the tone it was encoded from. ClipPlayback is pulled by hand, so its
 * positions and samples can be checked to the frame. SdlAudioPlayer runs for real, mostly on SDL's
 * dummy driver, where the position moves on another thread and the tests wait for a state with
 * eventually.
 */
#include "desktop/media/ClipPlayback.h"
#include "desktop/media/SdlAudioPlayer.h"
#include "desktop/media/SoundClip.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/SoundFiles.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A failed open is recorded here but does not end the calling test. The null returned then has to
// be caught by the caller before it uses the clip.
std::unique_ptr<SoundClip> openClip(const Tone& tone) {
  auto clip = SoundClip::open(encodeTone(tone));
  EXPECT_TRUE(clip.ok()) << clip.error();
  return clip ? std::move(clip).value() : nullptr;
}

// Counts in frames, while the buffer holds n * channels interleaved samples. A read shorter than
// 512 frames means the end; a clip of exactly 1024 frames takes a third read, which returns 0.
std::vector<float> decodeAll(SoundClip& clip) {
  std::vector<float> all;
  std::vector<float> block(512 * clip.channels());
  for (;;) {
    const auto n = clip.read(block.data(), 512);
    all.insert(all.end(), block.begin(), block.begin() + n * clip.channels());
    if (n < 512) return all;
  }
}

// The root mean square, a measure of loudness that a shift in time hardly changes. No samples give
// 0 and not a division by zero.
double rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// The sound output runs on its own thread at the pace of a device. A test waits for what
// it expects with a limit far beyond any machine's pace, and never on a duration.
bool eventually(const std::function<bool()>& done, double limitSeconds = 30) {
  // The steady clock is used because a change of the system time must not cut the wait short or
  // stretch it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// lossless chooses the check: sample by sample, or only length and loudness.
struct FormatCase {
  const char* name;
  SoundFormat format;
  int channels;
  bool lossless;
};

class SoundClipDecodes : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SoundClipDecodes, theToneItWasEncodedFrom) {
  const FormatCase& c = GetParam();
  // Half a second at 22050 Hz, which is 11025 frames.
  const Tone tone{c.format, 22050, c.channels, 0.5, 440, 0.5};
  auto clip = openClip(tone);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels(), c.channels);
  EXPECT_EQ(clip->sampleRate(), 22050);
  const std::vector<float> samples = decodeAll(*clip);
  const auto frames = static_cast<std::int64_t>(samples.size()) / c.channels;
  if (c.lossless) {
    // The lengths must agree before the loop, which compares frame by frame. Every channel carries
    // the same tone, so one expected sample serves them all.
    ASSERT_EQ(frames, tone.frames());
    EXPECT_EQ(clip->frames(), tone.frames());
    for (std::int64_t i = 0; i < frames; ++i)
      for (int ch = 0; ch < c.channels; ++ch)
        ASSERT_NEAR(samples[i * c.channels + ch], tone.sample(i), 1.0 / 16384) << "frame " << i;
  } else {
    // A lossy coder pads and shifts the signal; its loudness stays.
    EXPECT_NEAR(double(frames), double(tone.frames()), 0.1 * tone.frames());
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so anything from 0.304 to
    // 0.404 passes.
    EXPECT_NEAR(rms(samples), tone.amplitude / std::sqrt(2.0), 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundClipDecodes,
                         ::testing::Values(FormatCase{"wavMono", SoundFormat::Wav, 1, true},
                                           FormatCase{"wavStereo", SoundFormat::Wav, 2, true},
                                           FormatCase{"flac", SoundFormat::Flac, 1, true},
                                           FormatCase{"oggVorbis", SoundFormat::OggVorbis, 2, false},
                                           FormatCase{"mp3", SoundFormat::Mp3, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundClip, rewindGoesBackToTheFirstFrameOfEveryFormat) {
  for (SoundFormat f : {SoundFormat::Wav, SoundFormat::Flac, SoundFormat::OggVorbis, SoundFormat::Mp3}) {
    SCOPED_TRACE(static_cast<int>(f));
    auto clip = openClip({f, 22050, 1, 0.3});
    ASSERT_TRUE(clip);
    // Reads to the very end, so the rewind has to bring back a decoder that has already run out.
    const std::vector<float> first = decodeAll(*clip);
    std::string error;
    ASSERT_TRUE(clip->rewind(error)) << error;
    const std::vector<float> again = decodeAll(*clip);
    ASSERT_EQ(again.size(), first.size());
    // An MP3 decoder starts again from a state a rounding away from its first one.
    for (std::size_t i = 0; i < first.size(); ++i) ASSERT_NEAR(again[i], first[i], 1e-5) << i;
  }
}

// The inputs are nothing at all, a web page in place of a sound, and an encoded tone cut off after
// 20 bytes.
TEST(SoundClip, bytesThatAreNoClipAreRefusedWithAReason) {
  const std::string wav = encodeTone({});
  for (const std::string& bytes : {std::string(), std::string("<html><body>Not found</body></html>"),
                                   wav.substr(0, 20)}) {
    auto clip = SoundClip::open(bytes);
    ASSERT_FALSE(clip.ok()) << bytes.size() << " bytes";
    EXPECT_THAT(clip.error(), Not(IsEmpty()));
  }
}

// The playback as the sound output pulls it, without the output.
struct PlaybackRig {
  // Must stay above playback, whose initialiser encodes this tone. A quarter of a second at 8000
  // Hz makes 2000 frames.
  Tone tone{SoundFormat::Wav, 8000, 1, 0.25};
  ClipPlayback playback{openClip(tone)};
  std::vector<float> out;

  // The buffer is first filled with 99, far outside the range of a sample, so any place that fill
  // leaves unwritten shows up. The reference returned is to the rig's own buffer, which the next
  // pull overwrites.
  std::vector<float>& pull(int frames) {
    out.assign(frames, 99.0f);
    playback.fill(out.data(), frames);
    return out;
  }
  void play() {
    std::string error;
    ASSERT_TRUE(playback.play(error)) << error;
  }
};

// Pulling before play must not use up the clip: the position stays 0, and the first frame heard
// later is frame 0. After 100 frames at 8000 Hz the position is 0.0125 seconds.
TEST(ClipPlayback, givesSilenceUntilPlayedAndTheClipFromItsStartWhenPlayed) {
  PlaybackRig rig;
  EXPECT_EQ(rig.pull(100), std::vector<float>(100, 0.0f));
  EXPECT_EQ(rig.playback.position(), 0);
  rig.play();
  const std::vector<float>& out = rig.pull(100);
  for (int i = 0; i < 100; ++i) ASSERT_NEAR(out[i], rig.tone.sample(i), 1.0 / 16384) << i;
  EXPECT_DOUBLE_EQ(rig.playback.position(), 100.0 / 8000);
}

TEST(ClipPlayback, scalesEverySampleByItsGain) {
  for (float gain : {0.0f, 0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(gain);
    // A new rig for each gain, so that every run starts at frame 0.
    PlaybackRig rig;
    rig.playback.setGain(gain);
    rig.play();
    const std::vector<float>& out = rig.pull(200);
    for (int i = 0; i < 200; ++i) ASSERT_NEAR(out[i], gain * rig.tone.sample(i), 1.0 / 16384) << i;
  }
}

TEST(ClipPlayback, pauseHoldsThePositionStopAndPlayGoBackToTheStart) {
  PlaybackRig rig;
  rig.play();
  rig.pull(400);
  rig.playback.pause();
  EXPECT_FALSE(rig.playback.playing());
  // While paused, a pull gives silence and uses up no frames, so the position stays at 400 / 8000
  // = 0.05 seconds.
  EXPECT_EQ(rig.pull(300), std::vector<float>(300, 0.0f));
  EXPECT_DOUBLE_EQ(rig.playback.position(), 400.0 / 8000);

  // Playing after a pause does not resume: it starts the clip again from frame 0.
  rig.play();
  EXPECT_EQ(rig.playback.position(), 0);
  EXPECT_NEAR(rig.pull(10)[5], rig.tone.sample(5), 1.0 / 16384);

  rig.playback.stop();
  EXPECT_FALSE(rig.playback.playing());
  EXPECT_EQ(rig.playback.position(), 0);
}

TEST(ClipPlayback, stopsAtTheEndOfTheClipWithSilenceAfterIt) {
  PlaybackRig rig;  // 2000 frames
  rig.play();
  rig.pull(1900);
  // Only 100 of the 2000 frames are left. Sample 50 of this block is therefore frame 1950, and
  // everything from sample 100 on must be silence. Reaching the end also stops the playback and
  // puts the position back to 0.
  const std::vector<float>& out = rig.pull(300);
  EXPECT_NEAR(out[50], rig.tone.sample(1950), 1.0 / 16384);
  for (int i = 100; i < 300; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_FALSE(rig.playback.playing());
  EXPECT_EQ(rig.playback.position(), 0);
}

// The real player on SDL. With SDL_AUDIODRIVER=dummy the output exists on every machine.
struct PlayerRig {
  explicit PlayerRig(const char* driver = "dummy") : env("SDL_AUDIODRIVER", driver) {}
  // Declared before player, so the driver variable is set before the player is built and put back
  // only after it is gone.
  ScopedEnv env;
  DebugLog log;
  LogCapture capture{log};
  SdlAudioPlayer player{log};

  void load(const Tone& tone) {
    std::string error;
    ASSERT_TRUE(player.loadBytes(encodeTone(tone), error)) << error;
  }
};

TEST(SdlAudioPlayer, playsOnTheDummyDriverWithAdvancingPosition) {
  PlayerRig rig;
  EXPECT_FALSE(rig.player.hasClip());
  // Ten seconds is far longer than the steps below should need, so the clip should not end by
  // itself in between.
  rig.load({SoundFormat::Wav, 22050, 2, 10});
  EXPECT_TRUE(rig.player.hasClip());
  EXPECT_EQ(rig.player.driver(), "dummy");
  EXPECT_FALSE(rig.player.isPlaying());

  rig.player.play();
  EXPECT_TRUE(rig.player.isPlaying());
  ASSERT_TRUE(eventually([&] { return rig.player.position() >= 0.2; }));

  rig.player.pause();
  EXPECT_FALSE(rig.player.isPlaying());
  const double held = rig.player.position();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The position must be exactly equal after 100 ms, because a paused output may not move it at
  // all.
  EXPECT_EQ(rig.player.position(), held);

  rig.player.play();
  EXPECT_LT(rig.player.position(), held);  // from the start again
  ASSERT_TRUE(eventually([&] { return rig.player.position() > 0; }));

  rig.player.stop();
  EXPECT_FALSE(rig.player.isPlaying());
  EXPECT_EQ(rig.player.position(), 0);

  rig.player.clear();
  EXPECT_FALSE(rig.player.hasClip());
  EXPECT_FALSE(rig.player.isPlaying());
}

// Nothing calls stop here: the output thread has to find the end and clear the playing state. The
// clip stays loaded.
TEST(SdlAudioPlayer, aClipPlaysThroughToItsEndAndStops) {
  PlayerRig rig;
  rig.load({SoundFormat::OggVorbis, 44100, 1, 0.2});
  rig.player.play();
  ASSERT_TRUE(eventually([&] { return !rig.player.isPlaying(); }));
  EXPECT_EQ(rig.player.position(), 0);
  EXPECT_TRUE(rig.player.hasClip());
}

// SDL has no driver of this name, yet loading must succeed. The advancing position shows that the
// fallback really pulls the sound and is not just a name.
TEST(SdlAudioPlayer, fallsBackToTheDummyDriverWhenNoOutputOpens) {
  PlayerRig rig("no-such-driver");
  rig.load({SoundFormat::Mp3, 22050, 1, 5});
  EXPECT_EQ(rig.player.driver(), "dummy");
  rig.player.play();
  EXPECT_TRUE(eventually([&] { return rig.player.position() >= 0.1; }));
}

TEST(SdlAudioPlayer, clampsTheVolumeAndKeepsItFromClipToClip) {
  struct Case {
    float set;
    float kept;
  };
  PlayerRig rig;
  EXPECT_EQ(rig.player.volume(), 100);
  // Values outside 0 to 100 go to the nearer end. NAN needs a case of its own because every
  // ordering comparison with it is false, so a plain range check would let it through; it must
  // become 0.
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{50, 50}, Case{100, 100}, Case{150, 100}, Case{NAN, 0}}) {
    SCOPED_TRACE(c.set);
    rig.player.setVolume(c.set);
    EXPECT_EQ(rig.player.volume(), c.kept);
  }
  rig.player.setVolume(30);
  rig.load({});
  rig.load({SoundFormat::Flac});
  EXPECT_EQ(rig.player.volume(), 30);
}

// The refused bytes arrive while a clip is playing, and that clip must neither be dropped nor
// stopped. Its three seconds leave time for the checks before it ends.
TEST(SdlAudioPlayer, aRefusedClipLeavesTheClipItHeld) {
  PlayerRig rig;
  rig.load({SoundFormat::Wav, 8000, 1, 3});
  rig.player.play();
  std::string error;
  EXPECT_FALSE(rig.player.loadBytes("not audio at all", error));
  EXPECT_THAT(error, Not(IsEmpty()));
  EXPECT_TRUE(rig.player.hasClip());
  EXPECT_TRUE(rig.player.isPlaying());
}

TEST(SdlAudioPlayer, loadsAFileAndSaysWhyOneCannotBeRead) {
  TempFolder folder;
  const std::string path = (folder / "tone.flac").string();
  std::ofstream(path, std::ios::binary) << encodeTone({SoundFormat::Flac});
  PlayerRig rig;
  std::string error;
  EXPECT_TRUE(rig.player.load(path, error)) << error;
  // The error has to name the file, and the flac loaded just before must still be held afterwards.
  EXPECT_FALSE(rig.player.load((folder / "missing.wav").string(), error));
  EXPECT_THAT(error, HasSubstr("missing.wav"));
  EXPECT_TRUE(rig.player.hasClip());
}

// The driver name is still empty here, whereas the tests above read "dummy" once a clip is loaded.
TEST(SdlAudioPlayer, withoutAClipEveryControlDoesNothing) {
  PlayerRig rig;
  rig.player.play();
  rig.player.pause();
  rig.player.stop();
  EXPECT_FALSE(rig.player.isPlaying());
  EXPECT_EQ(rig.player.position(), 0);
  EXPECT_EQ(rig.player.driver(), "");
}

}  // namespace
}  // namespace qm::test
