#pragma once
// Corners found at several scales of a grey picture, spread over it on a grid, each with
// an ORB descriptor. Internal to the tracker (see OpenCvPicture.h).

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vector>

namespace qm::tracker {

struct FeatureOptions {
  int maxFeatures = 1000;
  int levels = 3;
  double scaleFactor = 1.41421356;  // between neighbouring levels
  int fastThreshold = 12;
  // Fewer than this many per level and the level is searched again at a lower threshold,
  // so that a dim or soft picture still yields corners.
  double retryBelowFraction = 0.5;
  // Corners ranked per corner kept: more gives the grid a choice in every cell, at the
  // cost of an orientation and a score for each.
  int rankedPerKept = 4;
};

struct FeatureSet {
  std::vector<cv::Point2f> points;  // in the pixels of the picture given
  std::vector<int> levels;          // the level each was found at
  std::vector<float> angles;        // its orientation, degrees in [0, 360), in the picture given
  cv::Mat descriptors;              // one 32-byte row per point

  void clear();
  std::size_t size() const { return points.size(); }
};

class FeatureExtractor {
 public:
  FeatureExtractor();
  // mask, when not empty, is 8-bit of the picture's size: corners are kept only where it
  // is not zero. Appends to out.
  void extract(const cv::Mat& gray, const cv::Mat& mask, const FeatureOptions& options, FeatureSet& out);

 private:
  void extractLevel(const cv::Mat& level, const cv::Mat& mask, int ranked, int threshold,
                    std::vector<cv::KeyPoint>& keypoints);

  cv::Ptr<cv::ORB> orb_;
  std::vector<cv::KeyPoint> candidates_;
};

// Keeps at most quota keypoints, the strongest first, but no more than an equal share per
// cell of a grid until every cell has had its turn: a strongly textured corner of the
// picture must not take all of them.
void keepSpread(std::vector<cv::KeyPoint>& keypoints, cv::Size size, int quota);

}  // namespace qm::tracker
