#pragma once
// The scheduler's record of one started routine. Internal to the engine.

#include "engine/Routine.h"

namespace qm::detail {

struct RoutineState {
  World* world = nullptr;
  Component* owner = nullptr;
  Routine routine;                      // owns the outermost frame
  std::coroutine_handle<> resumePoint;  // the innermost frame, suspended on `wait`
  Wait wait;
  bool finished = false;  // ended or stopped
  bool running = false;   // its code is executing right now
  bool stopAsked = false; // stopped while running: destroyed as soon as it suspends
};

}  // namespace qm::detail
