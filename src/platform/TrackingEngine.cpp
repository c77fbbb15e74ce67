/*
 * Turns a target's stream of tracking statuses into found and lost events. An ImageTarget passes
 * on real changes only; the FoundLostHandler on the same object listens to it, puts each status
 * through passes and raises an event when the answer flips.
 */
#include "platform/TrackingEngine.h"

#include "engine/SceneObject.h"

namespace qm {

bool passes(StatusFilter filter, TrackingStatus status) {
  switch (filter) {
    case StatusFilter::Tracked: return status == TrackingStatus::Tracked;
    case StatusFilter::TrackedExtended:
      return status == TrackingStatus::Tracked || status == TrackingStatus::Extended;
    case StatusFilter::TrackedExtendedLimited: return status != TrackingStatus::NoPose;
  }
  return false;
}

void ImageTarget::reportStatus(TrackingStatus status) {
  if (status == status_) return;
  status_ = status;
  onStatusChanged.invoke(status);
}

void FoundLostHandler::awake() {
  target_ = object().getComponent<ImageTarget>();
  if (target_) listener_ = target_->onStatusChanged.addListener([this](TrackingStatus s) { statusChanged(s); });
}

void FoundLostHandler::onDestroy() {
  if (target_) target_->onStatusChanged.removeListener(listener_);
  target_ = nullptr;
}

// found_ starts false, so a first status that fails the filter raises no lost event. With the
// default filter, Tracked to Extended is silent and Extended to NoPose raises lost.
void FoundLostHandler::statusChanged(TrackingStatus status) {
  const bool now = passes(statusFilter, status);
  if (now == found_) return;
  found_ = now;
  if (now) {
    onTargetFound.invoke();
  } else {
    onTargetLost.invoke();
  }
}

FoundLostHandler& TrackingEngine::attachHandler(SceneObject& target) {
  return target.addComponent<FoundLostHandler>();
}

void TrackingEngine::attachPictureHider(SceneObject& target) { target.addComponent<HideTargetPicture>(); }

}  // namespace qm
