/*
 * Stores ORB keypoints and descriptors for each added picture, then matches a frame's descriptors
 * against each stored set and fits a homography from target pixels to frame pixels. The index
 * addTarget returns is the position in the target list, and detect reports the same number. Both
 * share one ORB instance, so the constructor's feature limit applies to targets as well as frames.
 */
#include "baselines/TextbookDetector.h"

#include "vision/OpenCvPicture.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

namespace qm {

struct TextbookDetector::Impl {
  struct Target {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    cv::Size size;
  };
  cv::Ptr<cv::ORB> orb;
  cv::BFMatcher matcher{cv::NORM_HAMMING};
  std::vector<Target> targets;
};

TextbookDetector::TextbookDetector(int frameFeatures) : impl_(std::make_unique<Impl>()) {
  impl_->orb = cv::ORB::create(frameFeatures);
}

TextbookDetector::~TextbookDetector() = default;

Result<int> TextbookDetector::addTarget(const Picture& picture) {
  if (!picture.valid()) return Error{"no picture"};
  Impl::Target t;
  const cv::Mat gray = cvpic::grayOf(picture);
  t.size = gray.size();
  impl_->orb->detectAndCompute(gray, cv::noArray(), t.keypoints, t.descriptors);
  // Refused before the push, so a rejected picture uses up no index.
  if (t.keypoints.size() < 10) return Error{"too few features"};
  impl_->targets.push_back(std::move(t));
  return static_cast<int>(impl_->targets.size()) - 1;
}

std::vector<TextbookDetector::Detection> TextbookDetector::detect(const Picture& frame) {
  std::vector<Detection> found;
  if (!frame.valid()) return found;
  const cv::Mat gray = cvpic::grayOf(frame);
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  impl_->orb->detectAndCompute(gray, cv::noArray(), keypoints, descriptors);
  if (descriptors.empty()) return found;
  for (std::size_t i = 0; i < impl_->targets.size(); ++i) {
    const Impl::Target& t = impl_->targets[i];
    std::vector<std::vector<cv::DMatch>> knn;
    impl_->matcher.knnMatch(descriptors, t.descriptors, knn, 2);
    std::vector<cv::Point2f> from, to;
    for (const auto& m : knn) {
      // Keeps a match only when it clearly beats the runner-up: distances 30 and 50 pass (30 <
      // 37.5), 40 and 50 do not, and a tie is dropped even at 0.
      if (m.size() < 2 || m[0].distance >= 0.75f * m[1].distance) continue;
      from.push_back(t.keypoints[static_cast<std::size_t>(m[0].trainIdx)].pt);
      to.push_back(keypoints[static_cast<std::size_t>(m[0].queryIdx)].pt);
    }
    if (from.size() < 10) continue;
    std::vector<unsigned char> inliers;
    const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0, inliers);
    if (h.empty()) continue;
    const int n = cv::countNonZero(inliers);
    if (n < 10) continue;
    // Whole coordinates are pixel centres, so the outline lies half a pixel outside them: a width
    // of 640 spans -0.5 to 639.5.
    const float w = static_cast<float>(t.size.width) - 0.5f, hh = static_cast<float>(t.size.height) - 0.5f;
    std::vector<cv::Point2f> corners = {{-0.5f, -0.5f}, {w, -0.5f}, {w, hh}, {-0.5f, hh}}, mapped;
    cv::perspectiveTransform(corners, mapped, h);
    Detection d;
    d.target = static_cast<int>(i);
    d.inliers = n;
    for (std::size_t c = 0; c < 4; ++c) d.corners[c] = Vec2(mapped[c].x, mapped[c].y);
    found.push_back(d);
  }
  return found;
}

}  // namespace qm
