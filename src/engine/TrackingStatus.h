#pragma once
// How well the tracking engine holds a target in the current camera frame.

namespace qm {

enum class TrackingStatus {
  NoPose,    // never found, not yet confirmed, or lost for longer than the engine holds it
  Limited,   // seen, but held weakly: the pose is usable and less accurate
  Extended,  // not seen for a moment: the pose is the last one measured
  Tracked,   // seen and measured against the target's own picture
};

// "no pose", "limited", "extended", "tracked".
const char* trackingStatusName(TrackingStatus status);

}  // namespace qm
