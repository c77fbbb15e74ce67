#pragma once
// The corners the tracker finds on a picture it registers as a target: the picture grey
// at the tracker's working size (TrackerSettings::targetSide), and its ORB corners spread
// over it, at most targetFeatures of them. For judging a picture before it becomes a
// target (the marker rating), with the options the tracker itself registers with.

#include "engine/Picture.h"
#include "vision/ImageTracker.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

namespace qm {

struct PictureCorners {
  cv::Mat gray;                     // the picture grey, its longer side at most targetSide
  std::vector<cv::Point2f> points;  // in gray's pixels
  cv::Mat descriptors;              // one 32-byte ORB row per point
  std::size_t size() const { return points.size(); }
};

PictureCorners pictureCorners(const Picture& picture, const TrackerSettings& settings);
// The same for a picture already grey (8 bits, one channel).
PictureCorners grayCorners(cv::Mat gray, const TrackerSettings& settings);

}  // namespace qm
