#pragma once
// An audio clip held as its encoded bytes and decoded by libsndfile as it plays, so a long
// track costs its file size in memory rather than its samples. WAV, FLAC, Ogg Vorbis and
// MP3 read, and whatever else this libsndfile reads; the file's name plays no part.

#include "engine/Result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qm {

class SoundClip {
 public:
  // Reads the header; the reason when the bytes are no clip libsndfile can play.
  static Result<std::unique_ptr<SoundClip>> open(std::string bytes);
  SoundClip(const SoundClip&) = delete;
  SoundClip& operator=(const SoundClip&) = delete;
  ~SoundClip();

  int channels() const;
  int sampleRate() const;
  std::int64_t frames() const;  // as the header announces them
  double seconds() const { return sampleRate() > 0 ? static_cast<double>(frames()) / sampleRate() : 0; }

  // Decodes up to frames frames into out, interleaved, as floats in -1..1. Fewer at the
  // end of the clip, or where a damaged stream cannot be decoded further.
  std::int64_t read(float* out, std::int64_t frames);
  // Back to the first frame; false with the reason when the stream cannot go back.
  bool rewind(std::string& error);

 private:
  struct Stream;
  explicit SoundClip(std::unique_ptr<Stream> stream);
  std::unique_ptr<Stream> stream_;
};

}  // namespace qm
