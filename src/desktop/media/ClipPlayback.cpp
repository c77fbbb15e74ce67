/*
 * Feeds a clip's samples to the sound output, scaled by the gain, with silence wherever the clip
 * gives none.
 */
#include "desktop/media/ClipPlayback.h"

#include <algorithm>

namespace qm {

bool ClipPlayback::play(std::string& error) {
  playing_ = false;
  played_ = 0;
  if (!clip_->rewind(error)) return false;
  playing_ = true;
  return true;
}

void ClipPlayback::fill(float* out, std::int64_t frames) {
  const std::int64_t channels = clip_->channels();
  std::int64_t done = 0;
  if (playing_) {
    // A negative count becomes 0, which stops playback and leaves the whole buffer silent.
    done = std::max<std::int64_t>(0, clip_->read(out, frames));
    std::for_each(out, out + done * channels, [g = gain_](float& s) { s *= g; });
    played_ += done;
    if (done < frames) stop();
  }
  std::fill(out + done * channels, out + frames * channels, 0.0f);
}

}  // namespace qm
