/*
 * Smooths a vector of values over time: the change since the last output gives a smoothed speed
 * per component, and the fastest speed sets one smoothing factor for the whole vector. Outputs and
 * speeds carry over between calls, so samples must come in time order.
 */
#include "vision/OneEuroFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm {
namespace {

double smoothingFactor(double cutoff, double dt) {
  // At a cut-off of 1 Hz and 30 samples a second, tau is 0.159 s and the factor about 0.17.
  const double tau = 1.0 / (2.0 * std::numbers::pi * cutoff);
  return 1.0 / (1.0 + tau / dt);
}

}  // namespace

const std::vector<double>& OneEuroFilter::filter(const std::vector<double>& values, double seconds) {
  const double dt = seconds - lastTime_;
  // Written as a negation so that a NaN time also restarts the filter.
  if (!primed_ || values.size() != value_.size() || !(dt > 0)) {
    value_ = values;
    speed_.assign(values.size(), 0.0);
    lastTime_ = seconds;
    primed_ = true;
    return value_;
  }
  lastTime_ = seconds;
  const double ad = smoothingFactor(settings_.derivativeCutoff, dt);
  double fastest = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double raw = (values[i] - value_[i]) / dt;
    speed_[i] += ad * (raw - speed_[i]);
    fastest = std::max(fastest, std::abs(speed_[i]));
  }
  const double a = smoothingFactor(settings_.minCutoff + settings_.beta * fastest, dt);
  for (std::size_t i = 0; i < values.size(); ++i) value_[i] += a * (values[i] - value_[i]);
  return value_;
}

}  // namespace qm
