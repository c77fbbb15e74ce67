/*
 * Scores how well a frame shows a target at a predicted place. The target's thumbnail is made once
 * from its picture; for a look, the frame is sampled through the homography into the thumbnail's
 * grid and correlated with it. The frame's halved copies are kept between looks, so FrameLevels
 * must be reset with each new frame before the first look.
 */
#include "vision/detail/Appearance.h"

#include "vision/detail/Geometry.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm::tracker {

cv::Mat thumbnailOf(const cv::Mat& base) {
  // The long side becomes 40 pixels and neither side less than 8: 1000 by 100 gives 40 by 8, not
  // 40 by 4.
  const double f = static_cast<double>(kThumbnailSide) / std::max(base.cols, base.rows);
  const cv::Size size(std::max(8, static_cast<int>(std::lround(base.cols * f))),
                      std::max(8, static_cast<int>(std::lround(base.rows * f))));
  cv::Mat small, out;
  cv::resize(base, small, size, 0, 0, cv::INTER_AREA);
  small.convertTo(out, CV_32F);
  return out;
}

void FrameLevels::reset(const cv::Mat& gray) {
  levels_.clear();
  levels_.push_back(gray);
}

// For 5 frame pixels the wanted level is 2, with pixels 4 wide and a scale of 0.25.
const cv::Mat& FrameLevels::level(double pixels, double& scale) {
  int wanted = 0;
  while (wanted < 6 && std::pow(2.0, wanted + 1) <= pixels) ++wanted;
  // Halving ends once the shorter side is below 16, so a small frame may yield a finer level than
  // wanted.
  while (static_cast<int>(levels_.size()) <= wanted && std::min(levels_.back().cols, levels_.back().rows) >= 16) {
    cv::Mat next;
    cv::pyrDown(levels_.back(), next);
    levels_.push_back(next);
  }
  const int l = std::min(wanted, static_cast<int>(levels_.size()) - 1);
  scale = std::pow(0.5, l);
  return levels_[static_cast<std::size_t>(l)];
}

double lookAt(FrameLevels& frame, const cv::Mat& thumbnail, cv::Size targetSize, const cv::Matx33d& homography) {
  if (thumbnail.empty()) return 0;
  // Thumbnail pixels to target pixels, pixel centres on pixel centres.
  const double ax = static_cast<double>(targetSize.width) / thumbnail.cols;
  const double ay = static_cast<double>(targetSize.height) / thumbnail.rows;
  // With ax = 10, thumbnail pixel 0 maps to 4.5, the middle of target pixels 0 to 9.
  const cv::Matx33d toTarget(ax, 0, 0.5 * ax - 0.5, 0, ay, 0.5 * ay - 0.5, 0, 0, 1);
  const Quad q = mapQuad(homography, {cv::Point2f(-0.5f, -0.5f), cv::Point2f(targetSize.width - 0.5f, -0.5f),
                                      cv::Point2f(targetSize.width - 0.5f, targetSize.height - 0.5f),
                                      cv::Point2f(-0.5f, targetSize.height - 0.5f)});
  // The frame pixels that one thumbnail pixel spans: an outline of 160 by 120 over a 40 by 30
  // thumbnail gives 4. The floor of 1 keeps a mirrored outline's negative area out of the root.
  const double framePixels = std::sqrt(std::max(1.0, quadArea(q)) / thumbnail.total());
  double s = 1;
  const cv::Mat& level = frame.level(framePixels, s);
  const cv::Matx33d toLevel(s, 0, 0.5 * s - 0.5, 0, s, 0.5 * s - 0.5, 0, 0, 1);
  cv::Mat seen, seenF;
  cv::warpPerspective(level, seen, cv::Mat(toLevel * homography * toTarget), thumbnail.size(),
                      cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  seen.convertTo(seenF, CV_32F);
  // The frame's blur is not known: the best of a few blurs of the thumbnail stands for it.
  double best = -1;
  cv::Mat blurred, score;
  for (double sigma : {0.0, 0.8, 1.6, 3.0}) {
    if (sigma > 0)
      cv::GaussianBlur(thumbnail, blurred, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
    else
      blurred = thumbnail;
    // Both images have the same size, so the score is a single value.
    cv::matchTemplate(seenF, blurred, score, cv::TM_CCOEFF_NORMED);
    best = std::max(best, static_cast<double>(score.at<float>(0, 0)));
  }
  return best;
}

}  // namespace qm::tracker
