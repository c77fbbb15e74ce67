/*
 * Maps each tracking status to a fixed lowercase text; a value outside the enumerators gives "no
 * pose" too.
 */
#include "engine/TrackingStatus.h"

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

}  // namespace qm
