#include "engine/Routine.h"

#include "engine/RoutineState.h"
#include "engine/World.h"

#include <exception>

namespace qm {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  // A routine stopped while it ran goes no further than here: its caller is not resumed.
  if (p.continuation && !(p.state && p.state->stopAsked)) return p.continuation;
  if (p.continuation) return std::noop_coroutine();
  if (p.state) p.state->finished = true;
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() noexcept { std::terminate(); }

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle outer) noexcept {
  auto& p = inner.h_.promise();
  p.state = outer.promise().state;
  p.continuation = outer;
  return inner.h_;
}

bool RoutineHandle::running() const { return state_ && !state_->finished; }

namespace {

detail::RoutineState& stateOf(Routine::Handle h) {
  detail::RoutineState* s = h.promise().state;
  assert(s && "a wait was awaited outside a started routine");
  return *s;
}

void suspendOn(Routine::Handle h, detail::Wait wait) {
  detail::RoutineState& s = stateOf(h);
  wait.frame = s.world->time().frameCount;
  s.wait = std::move(wait);
  s.resumePoint = h;
}

}  // namespace

// The ready checks of these waits happen here rather than in await_ready, so that a
// routine stopped while it runs suspends at its next wait even when the wait is over.
bool RoutineHandle::Awaiter::await_suspend(Routine::Handle h) noexcept {
  std::shared_ptr<detail::RoutineState> t = target;
  if (!stateOf(h).stopAsked && (!t || t->finished)) return false;
  suspendOn(h, {detail::WaitKind::Until, 0, 0, [t] { return !t || t->finished; }});
  return true;
}

void WaitSecondsAwaiter::await_suspend(Routine::Handle h) noexcept {
  const double until = stateOf(h).world->time().time + seconds;
  suspendOn(h, {detail::WaitKind::Time, 0, until, {}});
}

void NextFrameAwaiter::await_suspend(Routine::Handle h) noexcept {
  suspendOn(h, {detail::WaitKind::Frame, 0, 0, {}});
}

void EndOfFrameAwaiter::await_suspend(Routine::Handle h) noexcept {
  suspendOn(h, {detail::WaitKind::EndOfFrame, 0, 0, {}});
}

bool WaitUntilAwaiter::await_suspend(Routine::Handle h) noexcept {
  if (!stateOf(h).stopAsked && done()) return false;
  suspendOn(h, {detail::WaitKind::Until, 0, 0, std::move(done)});
  return true;
}

}  // namespace qm
