#pragma once
// Whether a quadrilateral could be a target, and the planar pose from its corners.
// Internal to the tracker.

#include "engine/CameraIntrinsics.h"
#include "vision/Quad.h"

#include <opencv2/core.hpp>

namespace qm::tracker {

// Whether a target could look like this: convex, turning the way the picture does (not
// mirrored), no corner sharper than a strongly tilted picture gives, and not tiny.
bool plausibleQuad(const Quad& q, cv::Size frame, double minAreaFraction);

// The pose of a target of the given printed size whose outer corners are seen at q.
// rvec and tvec are OpenCV's (target frame to camera frame).
bool poseFromCorners(const Quad& q, double printedWidth, double printedHeight, const CameraIntrinsics& k,
                     cv::Vec3d& rvec, cv::Vec3d& tvec);

}  // namespace qm::tracker
