#pragma once
// A cheap look at whether a target is where a predicted homography puts it, for frames
// that its patches cannot measure (heavy blur): the frame under the prediction, brought
// down to a thumbnail of the target, is compared with the target's own thumbnail blurred
// as much as the frame seems to be. Blur leaves the picture, only softer; a cut, a cover
// or an empty wall do not. Internal to the tracker.

#include <opencv2/core.hpp>

#include <vector>

namespace qm::tracker {

// The thumbnail's long side, in pixels: coarse enough that a blurred frame and a
// prediction a few pixels off still line up, fine enough to tell one picture from
// another.
constexpr int kThumbnailSide = 40;

// The target's thumbnail, from its picture at working resolution (8-bit grey).
cv::Mat thumbnailOf(const cv::Mat& base);

// A frame as the look reads it: the grey frame and copies halved again and again, each
// made only when a look needs it.
class FrameLevels {
 public:
  void reset(const cv::Mat& gray);
  // The coarsest level whose pixels are no wider than `pixels` frame pixels (each is
  // half as wide as the one before); its scale (level pixels per frame pixel) in scale.
  const cv::Mat& level(double pixels, double& scale);

 private:
  std::vector<cv::Mat> levels_;
};

// How well the frame under homography (target pixels to frame pixels) matches the
// thumbnail, as the best zero-mean normalised correlation over a few blurs of it: about
// 1 for the target however blurred, far less for anything else.
double lookAt(FrameLevels& frame, const cv::Mat& thumbnail, cv::Size targetSize, const cv::Matx33d& homography);

}  // namespace qm::tracker
