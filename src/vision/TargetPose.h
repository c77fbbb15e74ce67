#pragma once
// What the tracker knows about one image target in one frame: its status and, while it
// has one, its pose.
//
// Frames: the camera's is OpenCV's (x right, y down, z forward, into the scene). A
// target's own frame has its origin at the centre of the picture, x along the picture's
// width from left to right, y down the picture and z into it; lengths are in the unit of
// the printed width, so a target of printed width 1 spans x in [-0.5, 0.5] and y in
// [-h/2w, h/2w] for a picture of w by h pixels. A target held upright and square in front
// of the camera has the identity rotation.

#include "engine/Math.h"
#include "engine/TrackingStatus.h"

#include <array>
#include <optional>

namespace qm {

// The statuses are the tracking engine's (engine/TrackingStatus.h); what each means
// for this tracker: Limited while only frame-to-frame flow or few of the target's own
// points hold it, Extended for a bounded number of frames after it was last seen (with
// that pose), Tracked while measured against its own picture in this frame.

struct TargetPose {
  // The rotation from the target's frame to the camera's, as a Rodrigues vector (the axis
  // scaled by the angle in radians).
  Vec3 rotation{0, 0, 0};
  // The target's centre in camera space, in printed-width units.
  Vec3 translation{0, 0, 0};
  // The picture's outer corners in frame pixels (the centre of the top-left pixel is
  // (0, 0)): top-left, top-right, bottom-right, bottom-left. Smoothed against jitter and
  // consistent with rotation and translation.
  std::array<Vec2, 4> corners{};
  // The same corners as this frame measured them, before smoothing; the last measured
  // ones while Extended.
  std::array<Vec2, 4> measuredCorners{};

  Quat orientation() const;
  glm::mat3 rotationMatrix() const;
  // Maps points of the target's frame into the camera's.
  Mat4 cameraFromTarget() const;
};

struct TargetReport {
  int id = -1;
  TrackingStatus status = TrackingStatus::NoPose;
  std::optional<TargetPose> pose;  // present unless NoPose
  // The target's own points that agreed with the pose in this frame; 0 when not seen.
  int inliers = 0;
};

}  // namespace qm
