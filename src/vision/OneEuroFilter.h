#pragma once
// A One Euro filter (Casiez, Roussel and Vogel, 2012) over a vector of values that move
// together, such as the eight coordinates of a target's corners.
//
// A low-pass filter whose cut-off rises with speed: at rest it is low, so sub-pixel
// jitter is smoothed away; in motion it rises, so the content keeps up with the target
// instead of trailing behind it. One cut-off serves the whole vector, taken from its
// fastest component, so the corners of a turning target are smoothed alike and the
// quadrilateral keeps its shape.

#include <vector>

namespace qm {

struct OneEuroSettings {
  double minCutoff = 1.0;  // Hz: the cut-off at rest; lower is smoother and slower
  double beta = 0.01;      // cut-off added per unit of speed (units per second)
  double derivativeCutoff = 1.0;  // Hz: the cut-off of the speed estimate itself
};

class OneEuroFilter {
 public:
  OneEuroFilter() = default;
  explicit OneEuroFilter(OneEuroSettings settings) : settings_(settings) {}

  // Filters values taken at time seconds. The first call after construction or reset
  // passes the values through; so does a call whose time does not move forward.
  const std::vector<double>& filter(const std::vector<double>& values, double seconds);
  void reset() { primed_ = false; }

 private:
  OneEuroSettings settings_;
  bool primed_ = false;
  double lastTime_ = 0;
  std::vector<double> value_;
  std::vector<double> speed_;
};

}  // namespace qm
