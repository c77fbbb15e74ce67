#pragma once
// Audio clips made by the tests: a sine tone encoded by libsndfile, in memory.

#include <cstdint>
#include <string>

namespace qm::test {

enum class SoundFormat { Wav, Flac, OggVorbis, Mp3 };

struct Tone {
  SoundFormat format = SoundFormat::Wav;
  int sampleRate = 8000;
  int channels = 1;
  double seconds = 1;
  double frequency = 440;
  double amplitude = 0.5;

  std::int64_t frames() const { return static_cast<std::int64_t>(seconds * sampleRate); }
  // The sample every channel of frame has before encoding.
  float sample(std::int64_t frame) const;
};

// The encoded file; fails the test and gives "" when libsndfile cannot write it.
std::string encodeTone(const Tone& tone);

}  // namespace qm::test
