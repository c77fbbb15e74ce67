#pragma once
// Re-anchoring a target against its own picture. Each anchor's patch is looked for in the
// frame through the current homography (so perspective is already undone) by
// inverse-compositional Lucas-Kanade, with gain and offset normalised per patch; patches
// that do not converge or do not correlate are dropped, and a homography is fitted to the
// rest. Because every frame is compared with the target itself and never with the frame
// before, errors do not pile up. Internal to the tracker.

#include "vision/detail/Geometry.h"
#include "vision/detail/TargetModel.h"

#include <opencv2/core.hpp>

#include <vector>

namespace qm::tracker {

struct AlignOptions {
  int maxIterations = 12;
  float minCorrelation = 0.75f;  // zero-mean normalised cross-correlation of a patch
  float ransacThreshold = 2.0f;  // frame pixels
  int maxAnchors = 80;
};

struct Alignment {
  bool fitted = false;
  cv::Matx33d homography = cv::Matx33d::eye();  // target pixels to frame pixels
  int level = 0;
  int inView = 0;     // anchors whose patch lies inside the frame
  int converged = 0;  // of those, found and correlating
  int inliers = 0;    // of those, agreeing with the homography
  std::vector<cv::Point2f> framePoints;   // the inliers, in frame pixels
  std::vector<cv::Point2f> targetPoints;  // and in target pixels
};

// The level whose pixels are just finer than the frame's where the target appears, plus
// coarser levels (clamped to the coarsest).
int levelFor(const TargetModel& target, const cv::Matx33d& homography, int coarser = 0);

// frame: 8-bit grey. seed: target pixels to frame pixels, close enough that every patch
// is within a few level pixels of its place.
Alignment alignToTarget(const cv::Mat& frame, const TargetModel& target, const cv::Matx33d& seed, int level,
                        const AlignOptions& options);

}  // namespace qm::tracker
