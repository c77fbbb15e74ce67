#pragma once
// Where a followed target's corners are heading: each corner's straight-line fit over the
// last few measured frames, carried on to a later time. It bridges a short spell of frames
// that measure nothing (blur); fitted over several frames, the jitter of single
// measurements does not throw the prediction off. Internal to the tracker.

#include "vision/detail/Geometry.h"

#include <array>
#include <cstddef>

namespace qm::tracker {

class QuadMotion {
 public:
  void clear() { count_ = 0; }
  void measured(const Quad& corners, double seconds);
  // Some frame was measured since the last clear.
  bool ready() const { return count_ > 0; }
  // The corners at that time; the last measured ones while only one frame was.
  Quad predict(double seconds) const;

 private:
  static constexpr std::size_t kSamples = 5;
  struct Sample {
    Quad corners;
    double seconds = 0;
  };
  std::array<Sample, kSamples> samples_{};
  std::size_t count_ = 0;  // measured frames, of which the last kSamples are kept
};

}  // namespace qm::tracker
