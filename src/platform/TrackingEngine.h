#pragma once
// The image-target tracking engine: targets made at run time from a picture file or a
// picture in memory, each a scene object that the engine places in camera space every
// frame while it has a pose, and a found/lost handler that turns the target's status into
// found and lost events.
//
// What the engine promises:
//  - A target is tracked from its creation until its object is destroyed or the engine is
//    told to remove it; then the engine forgets it, so a reloaded scene ends with one
//    tracked picture per live target, however often it was built.
//  - Targets made of one picture (the same file, or the same pixels) are one picture to
//    the engine: each of them gets every status change, in the order they were made.
//  - In one frame every pose is placed first; then every change that lowers a status is
//    delivered before any that raises one, so a lost handler never undoes a found of the
//    same frame.
//  - A tracked target that the camera loses for a moment (a short spell of blur) may stay
//    tracked on a predicted pose, for at most a quarter of a second; if it is not found
//    again where it was predicted, its status drops at the end of the spell.
//
// Camera space: x right, y up, z forward (the view direction); lengths in units of the
// target's printed width. A target's own frame: the picture lies in its x-z plane, centred
// on its origin, x to the picture's right, z to the picture's top, y out of its face
// towards the viewer.

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Picture.h"
#include "engine/Result.h"
#include "engine/TrackingStatus.h"

#include <functional>
#include <string>

namespace qm {

class SceneObject;
class World;

// Which statuses count as found.
enum class StatusFilter {
  Tracked,                   // tracked only: extended and limited count as lost
  TrackedExtended,          // tracked or extended
  TrackedExtendedLimited,  // any status with a pose (the default)
};

bool passes(StatusFilter filter, TrackingStatus status);

// The component on every target's object that the engine keeps up to date.
class ImageTarget : public Component {
 public:
  std::string TargetName;
  float printedWidth = 1;
  TrackingStatus status() const { return status_; }
  // Raised by the engine whenever the status changes, after the pose is placed.
  Event<TrackingStatus> onStatusChanged;

  // The engine's side.
  void reportStatus(TrackingStatus status);
  std::function<void()> onGone;  // set by the engine: it forgets the target when its object goes

 protected:
  void onDestroy() override {
    if (onGone) onGone();
  }

 private:
  TrackingStatus status_ = TrackingStatus::NoPose;
};

// The standard found/lost handler.
class FoundLostHandler : public Component {
 public:
  StatusFilter statusFilter = StatusFilter::TrackedExtendedLimited;
  Event<> onTargetFound;
  Event<> onTargetLost;
  bool isFound() const { return found_; }

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  void statusChanged(TrackingStatus status);
  ImageTarget* target_ = nullptr;
  ListenerId listener_ = 0;
  bool found_ = false;
};

// Keeps the target's own picture from being drawn over the camera image.
class HideTargetPicture : public Component {};

class TrackingEngine {
 public:
  virtual ~TrackingEngine() = default;

  // A new target's scene object, active and tracked from then on (from the engine's start
  // when it has not started yet). Fails when the picture cannot be read or is too poor in
  // texture to be found again.
  virtual Result<SceneObject*> createImageTargetFromFile(const std::string& path, float printedWidth,
                                                         const std::string& name) = 0;
  virtual Result<SceneObject*> createImageTargetFromPicture(const Picture& picture, float printedWidth,
                                                            const std::string& name) = 0;
  // Stops tracking the target: it drops to no pose (its handler sends a lost if it was
  // found) and the engine forgets it; the object itself stays. False when the object is
  // not one of this engine's targets.
  virtual bool removeImageTarget(SceneObject& target) = 0;

  FoundLostHandler& attachHandler(SceneObject& target);
  void attachPictureHider(SceneObject& target);

  // Initialises the engine; a call while it is started or starting does no harm.
  virtual void start() = 0;
  virtual bool isStarted() const = 0;
  // The engine's report that it has started, with an error code (0: none).
  Event<int> onInitialized;
};

}  // namespace qm
