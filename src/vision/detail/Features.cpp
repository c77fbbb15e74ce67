/*
 * Finds corners at shrinking scales of a grey image, thins them over a grid and describes them
 * with ORB. For each level, extract has extractLevel rank more corners than needed, lets
 * keepSpread choose among them and computes descriptors only for the chosen ones. Points, levels,
 * angles and descriptor rows are appended in step, so one index means the same corner in all four.
 * The ORB object and candidates_ change with each level, so one extractor must not run two
 * extractions at once.
 */
#include "vision/detail/Features.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm::tracker {
namespace {

// Descriptors read a rotated 31-pixel patch; ORB pads each level by this much, so corners
// this close to the edge still have all of it.
constexpr int kEdge = 16;
constexpr int kPatch = 31;

}  // namespace

void FeatureSet::clear() {
  points.clear();
  levels.clear();
  angles.clear();
  descriptors.release();
}

FeatureExtractor::FeatureExtractor()
    : orb_(cv::ORB::create(1000, 1.2f, 1, kEdge, 0, 2, cv::ORB::HARRIS_SCORE, kPatch, 12)) {}

void keepSpread(std::vector<cv::KeyPoint>& keypoints, cv::Size size, int quota) {
  if (static_cast<int>(keypoints.size()) <= quota) return;
  std::sort(keypoints.begin(), keypoints.end(),
            [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
  // About two corners per cell when spread evenly.
  const double cellArea = std::max(64.0, 2.0 * size.area() / std::max(1, quota));
  // For 640x480 and a quota of 1000, cellArea is 614.4 and the cell side 24 pixels, giving 27 by
  // 21 cells.
  const int cell = std::max(8, static_cast<int>(std::sqrt(cellArea)));
  const int cols = size.width / cell + 1;
  const int rows = size.height / cell + 1;
  std::vector<int> used(static_cast<std::size_t>(cols) * rows, 0);
  std::vector<char> taken(keypoints.size(), 0);
  std::vector<cv::KeyPoint> kept;
  kept.reserve(quota);
  // Each pass doubles what a cell may hold in total: 1, 2, 4, up to 64. Strong corners passed over
  // earlier get another chance, and fewer than quota may remain if a few cells hold nearly all the
  // corners.
  for (int share = 1; static_cast<int>(kept.size()) < quota && share <= 64; share *= 2) {
    for (std::size_t i = 0; i < keypoints.size() && static_cast<int>(kept.size()) < quota; ++i) {
      if (taken[i]) continue;
      const int cx = std::clamp(static_cast<int>(keypoints[i].pt.x) / cell, 0, cols - 1);
      const int cy = std::clamp(static_cast<int>(keypoints[i].pt.y) / cell, 0, rows - 1);
      int& n = used[static_cast<std::size_t>(cy) * cols + cx];
      if (n >= share) continue;
      ++n;
      taken[i] = 1;
      kept.push_back(keypoints[i]);
    }
  }
  keypoints.swap(kept);
}

void FeatureExtractor::extractLevel(const cv::Mat& level, const cv::Mat& mask, int ranked, int threshold,
                                    std::vector<cv::KeyPoint>& keypoints) {
  orb_->setMaxFeatures(ranked);
  orb_->setFastThreshold(threshold);
  orb_->detect(level, keypoints, mask);
}

void FeatureExtractor::extract(const cv::Mat& gray, const cv::Mat& mask, const FeatureOptions& options,
                               FeatureSet& out) {
  CV_Assert(gray.type() == CV_8UC1);
  std::vector<double> areas;
  double total = 0;
  for (int l = 0; l < options.levels; ++l) {
    areas.push_back(std::pow(options.scaleFactor, -2.0 * l));
    total += areas.back();
  }
  cv::Mat level, levelMask, descriptors;
  for (int l = 0; l < options.levels; ++l) {
    const double f = std::pow(options.scaleFactor, -static_cast<double>(l));
    const cv::Size size(static_cast<int>(std::lround(gray.cols * f)), static_cast<int>(std::lround(gray.rows * f)));
    if (size.width < 2 * kEdge + 8 || size.height < 2 * kEdge + 8) break;
    if (l == 0) {
      level = gray;
      levelMask = mask;
    } else {
      cv::resize(gray, level, size, 0, 0, cv::INTER_AREA);
      if (!mask.empty()) cv::resize(mask, levelMask, size, 0, 0, cv::INTER_NEAREST);
    }
    // The quota follows the level's share of the total area. With 1000 features, 3 levels and a
    // factor of 1.414 the areas are 1, 0.5 and 0.25, so the quotas are 571, 286 and 143.
    const int quota = std::max(8, static_cast<int>(std::lround(options.maxFeatures * areas[l] / total)));
    const int ranked = quota * options.rankedPerKept;
    extractLevel(level, levelMask, ranked, options.fastThreshold, candidates_);
    // The second search replaces the first one's corners rather than adding to them.
    if (candidates_.size() < quota * options.retryBelowFraction && options.fastThreshold > 6)
      extractLevel(level, levelMask, ranked, std::max(5, options.fastThreshold / 2), candidates_);
    keepSpread(candidates_, size, quota);
    if (candidates_.empty()) continue;
    orb_->compute(level, candidates_, descriptors);
    // compute removes keypoints it cannot describe, so the list may have become empty and must be
    // read only after the call.
    if (candidates_.empty()) continue;
    // Taken from the rounded size rather than f, so that mapping back matches what resize did.
    const double sx = static_cast<double>(size.width) / gray.cols;
    const double sy = static_cast<double>(size.height) / gray.rows;
    for (const cv::KeyPoint& k : candidates_) {
      // Pixel centres are at integers on every level.
      out.points.emplace_back(static_cast<float>((k.pt.x + 0.5) / sx - 0.5),
                              static_cast<float>((k.pt.y + 0.5) / sy - 0.5));
      out.levels.push_back(l);
      out.angles.push_back(k.angle);
    }
    out.descriptors.push_back(descriptors);
  }
}

}  // namespace qm::tracker
