#include "engine/Routine.h"

#include "engine/RoutineState.h"
#include "engine/World.h"

#include <exception>

namespace qm {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  if (p.continuation) return p.continuation;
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

bool RoutineHandle::Awaiter::await_ready() const noexcept { return !target || target->finished; }

void RoutineHandle::Awaiter::await_suspend(Routine::Handle h) noexcept {
  std::shared_ptr<detail::RoutineState> t = target;
  suspendOn(h, {detail::WaitKind::Until, 0, 0, [t] { return t->finished; }});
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

void WaitUntilAwaiter::await_suspend(Routine::Handle h) noexcept {
  suspendOn(h, {detail::WaitKind::Until, 0, 0, std::move(done)});
}

}  // namespace qm
