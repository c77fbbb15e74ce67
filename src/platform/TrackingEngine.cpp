/*
 * Turns status reports into found and lost events. reportStatus stores a changed status and raises
 * OnStatusChanged; the handler, listening since awake, puts the status through its filter and
 * raises an event when the result differs from found_.
 */
#include "platform/TrackingEngine.h"

#include "engine/SceneObject.h"

namespace qm {

const char* trackingStatusName(TrackingStatus status) {
  switch (status) {
    case TrackingStatus::NoPose: return "no pose";
    case TrackingStatus::Limited: return "limited";
    case TrackingStatus::Extended: return "extended";
    case TrackingStatus::Tracked: return "tracked";
  }
  return "no pose";
}

bool passes(StatusFilter filter, TrackingStatus status) {
  switch (filter) {
    case StatusFilter::Tracked: return status == TrackingStatus::Tracked;
    case StatusFilter::Tracked_Extended:
      return status == TrackingStatus::Tracked || status == TrackingStatus::Extended;
    case StatusFilter::Tracked_Extended_Limited: return status != TrackingStatus::NoPose;
  }
  return false;
}

void ImageTarget::reportStatus(TrackingStatus status) {
  if (status == status_) return;
  // Stored before the event, so a listener that calls status() gets the new value.
  status_ = status;
  OnStatusChanged.invoke(status);
}

void DefaultObserverEventHandler::awake() {
  target_ = object().getComponent<ImageTarget>();
  // The target is looked up just this once; without one the handler stays silent.
  if (target_) listener_ = target_->OnStatusChanged.addListener([this](TrackingStatus s) { statusChanged(s); });
}

void DefaultObserverEventHandler::onDestroy() {
  // The listener captures this, so it must not outlive the handler.
  if (target_) target_->OnStatusChanged.removeListener(listener_);
  target_ = nullptr;
}

void DefaultObserverEventHandler::statusChanged(TrackingStatus status) {
  const bool now = passes(StatusFilter, status);
  // Going from Tracked to Extended changes nothing under Tracked_Extended, but is a loss under
  // Tracked.
  if (now == found_) return;
  found_ = now;
  if (now) {
    OnTargetFound.invoke();
  } else {
    OnTargetLost.invoke();
  }
}

DefaultObserverEventHandler& TrackingEngine::AttachHandler(SceneObject& target) {
  return target.addComponent<DefaultObserverEventHandler>();
}

void TrackingEngine::AttachPictureHider(SceneObject& target) { target.addComponent<HideTargetPicture>(); }

}  // namespace qm
