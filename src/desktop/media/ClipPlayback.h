#pragma once
// One clip playing: where it is, whether it plays, how loud, and the samples it gives the
// sound output. The output pulls samples from its own thread; whoever owns a playback
// keeps the output from pulling while it changes anything (SdlAudioPlayer holds SDL's
// device lock), so the playback itself has no lock.

#include "desktop/media/SoundClip.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qm {

class ClipPlayback {
 public:
  explicit ClipPlayback(std::unique_ptr<SoundClip> clip) : clip_(std::move(clip)) {}

  const SoundClip& clip() const { return *clip_; }

  // From the first frame; false with the reason when the clip cannot go back to it.
  bool play(std::string& error);
  void pause() { playing_ = false; }
  void stop() {
    playing_ = false;
    played_ = 0;
  }
  // A factor on every sample: 0 silent, 1 as decoded.
  void setGain(float gain) { gain_ = gain; }
  float gain() const { return gain_; }

  bool playing() const { return playing_; }
  double position() const { return static_cast<double>(played_) / clip_->sampleRate(); }

  // Writes frames frames of interleaved samples, at the clip's channel count, into out:
  // the clip at its gain while it plays, silence otherwise. At the clip's end the
  // playback stops and goes back to the start.
  void fill(float* out, std::int64_t frames);

 private:
  std::unique_ptr<SoundClip> clip_;
  bool playing_ = false;
  std::int64_t played_ = 0;  // frames given to the output since the start
  float gain_ = 1;
};

}  // namespace qm
