#include "vision/detail/Geometry.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>

namespace qm::tracker {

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
