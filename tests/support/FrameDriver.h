#pragma once
// Drives a World on a manual clock, so that tests are deterministic and run faster than
// real time.

#include "engine/Clock.h"
#include "engine/World.h"

#include <functional>

namespace qm::test {

class FrameDriver {
 public:
  // frameSeconds: how far the clock moves before each frame.
  explicit FrameDriver(double frameSeconds = 1.0 / 60.0) : world_(clock_), step_(frameSeconds) {}

  World& world() { return world_; }
  ManualClock& clock() { return clock_; }
  double frameSeconds() const { return step_; }

  void runFrames(int n);
  // Runs frames until at least seconds of frame time have passed.
  void runFor(double seconds);
  // Runs frames until done() holds, at most maxFrames; true when it held.
  // pause, when set, is real time slept between frames, for work outside the process
  // (a server answering) to make progress.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 6000, double pauseSeconds = 0);

 private:
  ManualClock clock_;
  World world_;
  double step_;
};

}  // namespace qm::test
