#pragma once
// Homographies, the quadrilaterals they make of a target, and the planar pose. Internal to
// the tracker.

#include "engine/CameraIntrinsics.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace qm::tracker {

using Quad = std::array<cv::Point2f, 4>;  // top-left, top-right, bottom-right, bottom-left

cv::Point2f mapPoint(const cv::Matx33d& h, cv::Point2f p);
Quad mapQuad(const cv::Matx33d& h, const Quad& q);

// Whether a target could look like this: convex, turning the way the picture does (not
// mirrored), no corner sharper than a strongly tilted picture gives, and not tiny.
bool plausibleQuad(const Quad& q, cv::Size frame, double minAreaFraction);
double quadArea(const Quad& q);
// The share of the quadrilateral's area that lies inside the frame.
double shareInFrame(const Quad& q, cv::Size frame);

// The pose of a target of the given printed size whose outer corners are seen at q.
// rvec and tvec are OpenCV's (target frame to camera frame).
bool poseFromCorners(const Quad& q, double printedWidth, double printedHeight, const CameraIntrinsics& k,
                     cv::Vec3d& rvec, cv::Vec3d& tvec);

}  // namespace qm::tracker
