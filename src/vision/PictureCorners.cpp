/*
 * Turns a picture into grey, shrinks it to the working size and extracts corners there, so the
 * points are in the pixels of the returned grey image, not of the original picture.
 */
#include "vision/PictureCorners.h"

#include "vision/OpenCvPicture.h"
#include "vision/detail/Features.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <utility>

namespace qm {

PictureCorners pictureCorners(const Picture& picture, const TrackerSettings& settings) {
  return grayCorners(cvpic::grayOf(picture), settings);
}

PictureCorners grayCorners(cv::Mat gray, const TrackerSettings& settings) {
  PictureCorners out;
  out.gray = std::move(gray);
  const double scale = static_cast<double>(settings.targetSide) / std::max(out.gray.cols, out.gray.rows);
  // Shrinks but never enlarges: with a targetSide of 500, 1000 by 800 becomes 500 by 400.
  if (scale < 1) cv::resize(out.gray, out.gray, {}, scale, scale, cv::INTER_AREA);
  tracker::FeatureExtractor extractor;
  tracker::FeatureSet set;
  tracker::FeatureOptions options;
  options.maxFeatures = settings.targetFeatures;
  extractor.extract(out.gray, {}, options, set);
  out.points = std::move(set.points);
  out.descriptors = std::move(set.descriptors);
  return out;
}

}  // namespace qm
