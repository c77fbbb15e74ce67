/*
 * Predicts four corners by fitting a least-squares line over time to each coordinate. measured
 * overwrites the oldest entry of a small ring, and predict reads whatever the ring holds; the sums
 * do not depend on its order.
 */
#include "vision/detail/QuadMotion.h"

#include <algorithm>

namespace qm::tracker {

void QuadMotion::measured(const Quad& corners, double seconds) {
  samples_[count_ % kSamples] = {corners, seconds};
  ++count_;
}

Quad QuadMotion::predict(double seconds) const {
  const std::size_t n = std::min(count_, kSamples);
  if (n == 0) return {};
  const Sample& last = samples_[(count_ - 1) % kSamples];
  if (n == 1) return last.corners;
  double meanT = 0;
  for (std::size_t i = 0; i < n; ++i) meanT += samples_[i].seconds / static_cast<double>(n);
  double varT = 0;
  for (std::size_t i = 0; i < n; ++i) varT += (samples_[i].seconds - meanT) * (samples_[i].seconds - meanT);
  if (varT <= 1e-12) return last.corners;  // frames without time between them: no motion to carry on
  Quad out;
  for (std::size_t c = 0; c < 4; ++c) {
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < n; ++i) {
      mx += samples_[i].corners[c].x / static_cast<double>(n);
      my += samples_[i].corners[c].y / static_cast<double>(n);
    }
    // Covariance with time; divided by varT it is the velocity. For x = 10, 12, 14 at 0, 1, 2
    // seconds, sx is 4 and varT 2, so at 3 seconds x is 12 + 2 * 2 = 16.
    double sx = 0, sy = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double dt = samples_[i].seconds - meanT;
      sx += dt * (samples_[i].corners[c].x - mx);
      sy += dt * (samples_[i].corners[c].y - my);
    }
    const double dt = seconds - meanT;
    out[c] = cv::Point2f(static_cast<float>(mx + sx / varT * dt), static_cast<float>(my + sy / varT * dt));
  }
  return out;
}

}  // namespace qm::tracker
