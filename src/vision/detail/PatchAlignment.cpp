/*
 * Refines a rough homography by finding small stored patches of the target in the frame.
 * alignToTarget maps each anchor of one pyramid level through the seed, track shifts its patch
 * until it matches, and a RANSAC homography is fitted to the places found. makeTemplate prepares
 * what stays fixed during the iterations, and bilinear reads the frame between pixels. levelFor
 * picks a suitable pyramid level from the size at which the target appears.
 */
#include "vision/detail/PatchAlignment.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>

namespace qm::tracker {
namespace {

constexpr int kSamples = kPatchSide * kPatchSide;

struct Template {
  float value[kSamples];
  float gx[kSamples];
  float gy[kSamples];
  float mean = 0;
  float deviation = 0;
  double inverse[3] = {0, 0, 0};  // of the 2x2 Gauss-Newton matrix: xx, xy, yy
};

// Fills t from the stored patch and returns false when the patch cannot fix a position. Gradients
// are central differences, which is why the stored patch needs a border of one pixel around the
// samples.
bool makeTemplate(const Anchor& a, Template& t) {
  const std::uint8_t* p = a.patch.data();
  double sxx = 0, sxy = 0, syy = 0, sum = 0, sum2 = 0;
  int i = 0;
  for (int r = 1; r <= kPatchSide; ++r) {
    for (int c = 1; c <= kPatchSide; ++c, ++i) {
      const int at = r * kStoredSide + c;
      const float v = p[at];
      const float gx = 0.5f * (static_cast<float>(p[at + 1]) - p[at - 1]);
      const float gy = 0.5f * (static_cast<float>(p[at + kStoredSide]) - p[at - kStoredSide]);
      t.value[i] = v;
      t.gx[i] = gx;
      t.gy[i] = gy;
      sum += v;
      sum2 += static_cast<double>(v) * v;
      sxx += gx * gx;
      sxy += gx * gy;
      syy += gy * gy;
    }
  }
  t.mean = static_cast<float>(sum / kSamples);
  const double var = sum2 / kSamples - static_cast<double>(t.mean) * t.mean;
  // A standard deviation below 2 grey levels is too flat to match, and would make the gain and
  // correlation meaningless.
  if (var < 4.0) return false;
  t.deviation = static_cast<float>(std::sqrt(var));
  const double det = sxx * syy - sxy * sxy;
  // Both directions must be pinned: the smaller eigenvalue no less than a twentieth of
  // the larger, or the patch slides along an edge.
  const double trace = sxx + syy;
  const double disc = std::sqrt(std::max(0.0, 0.25 * trace * trace - det));
  const double small = 0.5 * trace - disc, large = 0.5 * trace + disc;
  // With sxx = 100, syy = 4 and sxy = 0 the eigenvalues are 100 and 4. As 4 is below 5, the patch
  // is refused.
  if (small < 0.05 * large || det <= 1e-9) return false;
  t.inverse[0] = syy / det;
  t.inverse[1] = -sxy / det;
  t.inverse[2] = sxx / det;
  return true;
}

inline bool bilinear(const cv::Mat& img, float x, float y, float& out) {
  // The condition is written as a negation so that NaN coordinates fail too. The strict upper
  // bounds keep the right and lower neighbours inside the image.
  if (!(x >= 0.0f && y >= 0.0f && x < static_cast<float>(img.cols - 1) && y < static_cast<float>(img.rows - 1)))
    return false;
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const std::uint8_t* p = img.ptr<std::uint8_t>(y0) + x0;
  const std::size_t step = img.step[0];
  const float top = p[0] + fx * (static_cast<float>(p[1]) - p[0]);
  const float bottom = p[step] + fx * (static_cast<float>(p[step + 1]) - p[step]);
  out = top + fy * (bottom - top);
  return true;
}

struct Found {
  cv::Point2f frame;
  cv::Point2f target;
};

// Looks for one anchor's patch; true with its place in the frame when found.
bool track(const cv::Mat& frame, const Anchor& anchor, const cv::Matx33d& m, const AlignOptions& options,
           cv::Point2f& found) {
  Template t;
  if (!makeTemplate(anchor, t)) return false;
  float qx[kSamples], qy[kSamples], sampled[kSamples];
  int i = 0;
  for (int dy = -kPatchRadius; dy <= kPatchRadius; ++dy)
    for (int dx = -kPatchRadius; dx <= kPatchRadius; ++dx, ++i) {
      const cv::Point2f q = mapPoint(m, anchor.level + cv::Point2f(static_cast<float>(dx), static_cast<float>(dy)));
      qx[i] = q.x;
      qy[i] = q.y;
    }
  // The warp's local linear part at the anchor carries a shift of the patch (in level
  // pixels) into the frame.
  const cv::Point2f c = mapPoint(m, anchor.level);
  // w is the projective divisor at the anchor. The four terms below are the derivatives of the
  // mapped point by the quotient rule, in frame pixels per level pixel.
  const double w = m(2, 0) * anchor.level.x + m(2, 1) * anchor.level.y + m(2, 2);
  const double j00 = (m(0, 0) - c.x * m(2, 0)) / w, j01 = (m(0, 1) - c.x * m(2, 1)) / w;
  const double j10 = (m(1, 0) - c.y * m(2, 0)) / w, j11 = (m(1, 1) - c.y * m(2, 1)) / w;

  double px = 0, py = 0;
  double meanI = 0, devI = 0;
  // Samples the whole patch at the current shift and refreshes meanI and devI. The shift is added
  // through the linear part, so the perspective mapping of the samples is done only once. Any
  // sample outside the frame, or a nearly flat patch, fails the anchor.
  auto sampleAll = [&]() {
    const float ox = static_cast<float>(j00 * px + j01 * py);
    const float oy = static_cast<float>(j10 * px + j11 * py);
    double sum = 0, sum2 = 0;
    for (int k = 0; k < kSamples; ++k) {
      if (!bilinear(frame, qx[k] + ox, qy[k] + oy, sampled[k])) return false;
      sum += sampled[k];
      sum2 += static_cast<double>(sampled[k]) * sampled[k];
    }
    meanI = sum / kSamples;
    const double var = sum2 / kSamples - meanI * meanI;
    if (var < 1.0) return false;
    devI = std::sqrt(var);
    return true;
  };

  for (int it = 0; it < options.maxIterations; ++it) {
    if (!sampleAll()) return false;
    // The frame's patch brought to the template's gain and offset, so that light changes
    // do not read as motion.
    const double gain = t.deviation / devI;
    double bx = 0, by = 0;
    for (int k = 0; k < kSamples; ++k) {
      const double e = (sampled[k] - meanI) * gain + t.mean - t.value[k];
      bx += t.gx[k] * e;
      by += t.gy[k] * e;
    }
    // Gradients and inverse matrix belong to the template, so they hold for every iteration. The
    // step solves for the template's motion towards the frame, hence it is subtracted from the
    // shift.
    const double dx = t.inverse[0] * bx + t.inverse[1] * by;
    const double dy = t.inverse[1] * bx + t.inverse[2] * by;
    px -= dx;
    py -= dy;
    // A shift longer than the patch radius has most likely locked on to something else.
    if (px * px + py * py > kPatchRadius * kPatchRadius) return false;
    if (dx * dx + dy * dy < 1e-4) break;
  }
  // The last step moved the shift after the samples were taken, so they must be read again before
  // the correlation is judged.
  if (!sampleAll()) return false;
  double cross = 0;
  for (int k = 0; k < kSamples; ++k) cross += (sampled[k] - meanI) * (t.value[k] - t.mean);
  const double correlation = cross / (kSamples * devI * t.deviation);
  if (correlation < options.minCorrelation) return false;
  // The final place goes through the full homography, not the linear part used while iterating.
  found = mapPoint(m, anchor.level + cv::Point2f(static_cast<float>(px), static_cast<float>(py)));
  return true;
}

}  // namespace

int levelFor(const TargetModel& target, const cv::Matx33d& homography, int coarser) {
  const Quad q = mapQuad(homography, target.corners());
  auto length = [](cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); };
  const double across = std::max(length(q[0], q[1]), length(q[3], q[2])) / target.size.width;
  const double down = std::max(length(q[0], q[3]), length(q[1], q[2])) / target.size.height;
  const double scale = std::max(across, down);
  int level = 0;
  // Levels must run from finest to coarsest, as the search stops at the first that is too coarse.
  // A target seen at half size gives a scale of 0.5 and a limit of 0.475: of levels with sx 1,
  // 0.7, 0.5 and 0.35, the third is chosen.
  for (int l = 0; l < static_cast<int>(target.levels.size()); ++l) {
    if (target.levels[static_cast<std::size_t>(l)].sx < 0.95 * scale) break;
    level = l;
  }
  return std::min(level + coarser, static_cast<int>(target.levels.size()) - 1);
}

Alignment alignToTarget(const cv::Mat& frame, const TargetModel& target, const cv::Matx33d& seed, int level,
                        const AlignOptions& options) {
  CV_Assert(frame.type() == CV_8UC1);
  Alignment result;
  result.level = level;
  const TargetLevel& tl = target.levels[static_cast<std::size_t>(level)];
  // Level pixels to target pixels, then on into the frame.
  const cv::Matx33d toTarget(1.0 / tl.sx, 0, 0.5 / tl.sx - 0.5, 0, 1.0 / tl.sy, 0.5 / tl.sy - 0.5, 0, 0, 1);
  const cv::Matx33d m = seed * toTarget;
  const float margin = 2.0f;
  std::vector<cv::Point2f> framePoints, targetPoints;
  int used = 0;
  for (const Anchor& a : tl.anchors) {
    // Anchors are stored in the order the corner detector gave them, strongest first, so the cap
    // drops the weakest.
    if (used >= options.maxAnchors) break;
    const cv::Point2f c = mapPoint(m, a.level);
    // Only the anchor's centre is tested here. A patch that reaches over the border is dropped
    // later, when bilinear fails.
    if (!(c.x >= margin && c.y >= margin && c.x < frame.cols - 1 - margin && c.y < frame.rows - 1 - margin)) continue;
    ++used;
    cv::Point2f found;
    if (!track(frame, a, m, options, found)) continue;
    framePoints.push_back(found);
    targetPoints.push_back(a.target);
  }
  result.inView = used;
  result.converged = static_cast<int>(framePoints.size());
  // A homography needs four pairs, and two more leave RANSAC something to check against. On this
  // return fitted stays false and the homography is still the identity, so callers must look at
  // fitted first.
  if (framePoints.size() < 6) return result;
  std::vector<unsigned char> mask;
  const cv::Mat h = cv::findHomography(targetPoints, framePoints, cv::RANSAC, options.ransacThreshold, mask, 500, 0.995);
  if (h.empty()) return result;
  result.fitted = true;
  result.homography = cv::Matx33d(h);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!mask[i]) continue;
    result.framePoints.push_back(framePoints[i]);
    result.targetPoints.push_back(targetPoints[i]);
  }
  result.inliers = static_cast<int>(result.framePoints.size());
  return result;
}

}  // namespace qm::tracker
