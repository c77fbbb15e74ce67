/*
 * Maps outlines through homographies and measures them. The signed area serves both as a size and
 * as a test of orientation, which the visible share relies on before it clips the outline against
 * the frame.
 */
#include "vision/Quad.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace qm {

cv::Point2f mapPoint(const cv::Matx33d& h, cv::Point2f p) {
  const double x = h(0, 0) * p.x + h(0, 1) * p.y + h(0, 2);
  const double y = h(1, 0) * p.x + h(1, 1) * p.y + h(1, 2);
  const double w = h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2);
  return {static_cast<float>(x / w), static_cast<float>(y / w)};
}

Quad mapQuad(const cv::Matx33d& h, const Quad& q) {
  return {mapPoint(h, q[0]), mapPoint(h, q[1]), mapPoint(h, q[2]), mapPoint(h, q[3])};
}

double quadArea(const Quad& q) {
  double a = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2f& p = q[static_cast<std::size_t>(i)];
    const cv::Point2f& n = q[static_cast<std::size_t>((i + 1) % 4)];
    // The shoelace sum: for (0,0), (1,0), (1,1), (0,1) the terms are 0, 1, 1, 0, which halve to an
    // area of 1.
    a += static_cast<double>(p.x) * n.y - static_cast<double>(n.x) * p.y;
  }
  return 0.5 * a;
}

double shareInFrame(const Quad& q, cv::Size frame) {
  const double area = quadArea(q);
  // A mirrored or flat outline counts as unseen, which also keeps the division below away from
  // zero.
  if (area <= 0) return 0;
  const std::vector<cv::Point2f> poly(q.begin(), q.end());
  // Pixel centres lie on whole numbers, so the frame's edges are half a pixel further out.
  const std::vector<cv::Point2f> rect = {{-0.5f, -0.5f},
                                         {frame.width - 0.5f, -0.5f},
                                         {frame.width - 0.5f, frame.height - 0.5f},
                                         {-0.5f, frame.height - 0.5f}};
  std::vector<cv::Point2f> common;
  const double inside = cv::intersectConvexConvex(poly, rect, common, true);
  return std::clamp(inside / area, 0.0, 1.0);
}

}  // namespace qm
