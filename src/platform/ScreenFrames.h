#pragma once
// The finished screen frame: what the compositor drew in this frame's render step, as the
// user sees it. Read it after the render step (at the end of the frame) to capture what a
// frame shows, for screenshots and screen recordings.

#include "engine/Event.h"
#include "engine/Picture.h"

namespace qm {

class ScreenFrames {
 public:
  virtual ~ScreenFrames() = default;
  // The frame composed last; null before the first. RGB, screen size, top row first.
  virtual PicturePtr finishedFrame() const = 0;
  // Raised once per composed frame, after it is finished.
  Event<const PicturePtr&> frameFinished;
};

}  // namespace qm
