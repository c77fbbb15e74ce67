/*
 * Steps a World through frames on a manual clock; timed and conditional runs both go through
 * runFrames, which moves the clock before each frame.
 */
#include "support/FrameDriver.h"

#include <chrono>
#include <thread>

namespace qm::test {

void FrameDriver::runFrames(int n) {
  for (int i = 0; i < n; ++i) {
    clock_.advance(step_);
    world_.frame();
  }
}

void FrameDriver::runFor(double seconds) {
  // The 1e-9 absorbs rounding in the summed steps, which could otherwise cost an extra frame.
  const double end = world_.time().time + seconds - 1e-9;
  while (world_.time().time < end) runFrames(1);
}

bool FrameDriver::runUntil(const std::function<bool()>& done, int maxFrames, double pauseSeconds) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    runFrames(1);
    if (pauseSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(pauseSeconds));
  }
  return done();
}

}  // namespace qm::test
