#pragma once
// Our image-target tracker: finds registered pictures in camera frames and follows them,
// giving each target a status and, while it has one, a pose (see TargetPose.h for the
// frames and units).
//
// How a frame is handled:
//  - Registration (addTarget) keeps, per target, ORB descriptors found at several scales
//    of the picture and of views of it simulated as seen tilted, all in one index shared
//    by every target, and the patches of its strongest corners, level by level.
//  - Detection, only while fewer than maxSimultaneousTargets are followed and some target
//    is not, and then on every few frames only (searchInterval, detectionInterval): ORB
//    corners at three scales of the frame, outside the regions already followed, matched
//    through that one index (never target by target); of a target's matches only those
//    that agree on its turn in the frame count, and a target with enough of them gets a
//    RANSAC homography, which must make a plausible quadrilateral and be confirmed by the
//    target's own patches found in the frame.
//  - Following: each followed target's points flow from the previous frame (pyramidal
//    Lucas-Kanade with a forward-backward check). That seeds a re-anchoring against the
//    target's own patches, so that drift never accumulates; blurred frames are matched
//    on smoother, coarser levels, and a target only partly in sight keeps the
//    perspective it had instead of guessing a new one from a strip of it.
//  - A target becomes Tracked after framesToConfirm consistent frames; it is Limited
//    while held weakly, Extended with its last pose for maxExtendedFrames frames after it
//    is lost, then NoPose (TargetPose.h says what each means). A Tracked target stays
//    Tracked through a short spell of frames that fail to measure it (holdSeconds).
//  - The corners are smoothed by a One Euro filter and the pose is solved from them
//    (IPPE), so corners and pose always agree.
//
// Not thread-safe: one thread registers and processes frames.

#include "engine/Picture.h"
#include "engine/Result.h"
#include "engine/CameraIntrinsics.h"
#include "vision/OneEuroFilter.h"
#include "vision/TargetPose.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace qm {

struct TrackerSettings {
  int maxSimultaneousTargets = 4;
  // Frames in a row in which a newly found target must be confirmed by its own patches
  // before it is Tracked (the frame that found it counts). Until then it has no pose.
  int framesToConfirm = 2;
  // Frames a lost target stays Extended before it drops to NoPose, counted from the
  // first frame that did not measure it.
  int maxExtendedFrames = 10;
  // How long a Tracked target whose frames stop measuring it well (a burst of blur) stays
  // Tracked on the pose its corners' motion predicts: at most 0.25 s (longer is cut to
  // that), 0 for never. The spell holds only while the predicted corners stay inside the
  // frame and no other target is found meanwhile, and ends well only if the target is
  // measured again close to the prediction; otherwise the status drops as the frames
  // measured it, and the pose is the last measured one.
  double holdSeconds = 0.25;
  // Frames a target may be held by frame-to-frame flow alone (Limited) before it counts
  // as lost: flow drifts, only the target's own patches do not.
  int maxFlowOnlyFrames = 15;
  // While nothing is followed, the search runs on every n-th frame (1: always); the first
  // frame, and the first after reset, always searches. With 2 a marker that comes into
  // view is found on the frame it enters or the next, and has its pose one frame later.
  int searchInterval = 2;
  // While some target is followed and others could be found, the search for them runs on
  // every n-th frame only (1: always).
  int detectionInterval = 5;
  int detectionFeatures = 1000;
  // A target's picture is registered at a working size, its longer side reduced to at most
  // targetSide pixels, and keeps at most targetFeatures corners at each scale of it.
  int targetSide = 640;
  int targetFeatures = 500;
  // Smallest share of the frame a target may cover to be found.
  double minTargetAreaFraction = 0.004;
  bool smoothing = true;
  OneEuroSettings smoothingFilter{1.5, 0.1, 1.0};  // on corner coordinates in pixels
  // The frame rate assumed when processFrame is given no timestamp.
  double nominalFrameRate = 30.0;
};

// What one frame's processing did, for diagnostics and benchmarks.
struct FrameStats {
  bool detectionRan = false;
  int frameFeatures = 0;
  int candidates = 0;  // targets whose matches were checked geometrically
  int found = 0;       // targets newly found
  int followed = 0;    // targets followed from the frame before
};

class ImageTracker {
 public:
  explicit ImageTracker(TrackerSettings settings = {});
  ~ImageTracker();
  ImageTracker(ImageTracker&&) noexcept;
  ImageTracker& operator=(ImageTracker&&) noexcept;

  // Registers a picture (RGB or RGBA) as a target whose printed width is printedWidth,
  // in whatever unit poses should use. Returns its id: the lowest free one (0, 1, ... in
  // order while nothing was removed). A picture whose grey pixels equal those of a
  // registered target is that target: its id comes back, with the first registration's
  // name and printed width, and counts one more registration. A picture too small or too
  // poor in texture to be found again is refused with the reason.
  Result<int> addTarget(const Picture& picture, float printedWidth, std::string name);
  // Withdraws one registration of the target. The last one takes its picture out of the
  // index, drops what was followed of it and frees the id for a later target. False when
  // the id is not registered.
  bool removeTarget(int id);

  // Lays out the index over every target registered so far. The first frame after new
  // targets does it otherwise, and with a hundred targets that takes a good part of a
  // second; call it once registration is done.
  void prepare();

  // Registered targets (a picture registered twice counts once).
  int targetCount() const;
  bool hasTarget(int id) const;
  int registrations(int id) const;
  const std::string& targetName(int id) const;
  float printedWidth(int id) const;
  float printedHeight(int id) const;
  // What the target holds in memory, its entries in the index included.
  std::size_t targetBytes(int id) const;
  // All the tracker holds for its targets: theirs and the index's buckets.
  std::size_t memoryBytes() const;

  // Processes the next frame (RGB or RGBA) of one camera and gives a report for every
  // registered target, in id order. Intrinsics that are not valid are guessed from the frame's size.
  // timestampSeconds drives the smoothing; without it frames are nominalFrameRate apart.
  const std::vector<TargetReport>& processFrame(const Picture& frame, const CameraIntrinsics& intrinsics);
  const std::vector<TargetReport>& processFrame(const Picture& frame, const CameraIntrinsics& intrinsics,
                                                double timestampSeconds);
  const std::vector<TargetReport>& reports() const;
  const FrameStats& lastFrameStats() const;

  // Forgets what was followed (the camera changed or jumped); keeps the targets.
  void reset();

  const TrackerSettings& settings() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm
