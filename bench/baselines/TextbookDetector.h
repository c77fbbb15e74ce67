#pragma once
// The textbook pipeline that our tracker is measured against: ORB features of the whole
// frame, matched by brute force against each target in turn with Lowe's ratio test, then
// a RANSAC homography per target with enough matches. No shared index, no frame-to-frame
// tracking, no verification beyond the inlier count. Benchmarks only.

#include "engine/Math.h"
#include "engine/Picture.h"
#include "engine/Result.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class TextbookDetector {
 public:
  struct Detection {
    int target = -1;
    std::array<Vec2, 4> corners{};  // as TargetPose's
    int inliers = 0;
  };

  explicit TextbookDetector(int frameFeatures = 1000);
  ~TextbookDetector();

  Result<int> addTarget(const Picture& picture);
  // Every target found in the frame.
  std::vector<Detection> detect(const Picture& frame);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm
