#pragma once
// What the download and cache components ask of components in the subsystems above them
// (tracking, content). Each is found by type at start.

#include "engine/Routine.h"

#include <string>

namespace qm {

// The tracker generator: builds row i's image target from its cached marker picture.
class TrackerLoader {
 public:
  virtual ~TrackerLoader() = default;
  virtual Routine LoadTracker(int i) = 0;
};

// The content dispatcher, as the retry control and the link button need it.
class ContentDispatch {
 public:
  virtual ~ContentDispatch() = default;
  // Dispatches the last content again, so that its downloads start over.
  virtual void RepeatDownload() = 0;
  // The link of the current content description; empty when there is none.
  virtual std::string CurrentLink() const = 0;
};

}  // namespace qm
