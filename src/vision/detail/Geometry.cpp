#include "vision/detail/Geometry.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm::tracker {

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
    a += static_cast<double>(p.x) * n.y - static_cast<double>(n.x) * p.y;
  }
  return 0.5 * a;  // positive when the corners turn clockwise on screen, as the picture's do
}

bool plausibleQuad(const Quad& q, cv::Size frame, double minAreaFraction) {
  for (const cv::Point2f& p : q)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  // Each corner turns the same way (y down: clockwise has positive cross products) and
  // none is sharper than about 12 degrees, which even a picture tilted past 75 degrees
  // keeps.
  const double minSine = std::sin(12.0 * CV_PI / 180.0);
  double minEdge = 1e30;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d a = q[static_cast<std::size_t>((i + 3) % 4)];
    const cv::Point2d b = q[static_cast<std::size_t>(i)];
    const cv::Point2d c = q[static_cast<std::size_t>((i + 1) % 4)];
    const cv::Point2d u = b - a, v = c - b;
    const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
    minEdge = std::min(minEdge, lv);
    if (lu < 1e-6 || lv < 1e-6) return false;
    if ((u.x * v.y - u.y * v.x) / (lu * lv) < minSine) return false;
  }
  if (minEdge < 8.0) return false;
  return quadArea(q) >= minAreaFraction * frame.area();
}

double shareInFrame(const Quad& q, cv::Size frame) {
  const double area = quadArea(q);
  if (area <= 0) return 0;
  const std::vector<cv::Point2f> poly(q.begin(), q.end());
  const std::vector<cv::Point2f> rect = {{-0.5f, -0.5f},
                                         {frame.width - 0.5f, -0.5f},
                                         {frame.width - 0.5f, frame.height - 0.5f},
                                         {-0.5f, frame.height - 0.5f}};
  std::vector<cv::Point2f> common;
  const double inside = cv::intersectConvexConvex(poly, rect, common, true);
  return std::clamp(inside / area, 0.0, 1.0);
}

bool poseFromCorners(const Quad& q, double printedWidth, double printedHeight, const CameraIntrinsics& k,
                     cv::Vec3d& rvec, cv::Vec3d& tvec) {
  const double hw = 0.5 * printedWidth, hh = 0.5 * printedHeight;
  const std::vector<cv::Point3d> object = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
  const std::vector<cv::Point2d> image(q.begin(), q.end());
  const cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  // IPPE: the exact pose of a plane from four points, choosing between the two that a
  // plane seen from afar allows by their reprojection.
  if (!cv::solvePnP(object, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE)) return false;
  return tvec[2] > 0 && std::isfinite(tvec[0]) && std::isfinite(rvec[0]);
}

}  // namespace qm::tracker
