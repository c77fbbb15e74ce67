#pragma once
// Routines: resumable operations written as C++20 coroutines.
//
//   Routine fetch() {
//     co_await waitSeconds(0.1);
//     co_await nextFrame();
//     co_await otherHandle;          // another routine ends, or is stopped
//     co_await someRoutine();        // runs a nested routine to its end
//   }
//   RoutineHandle h = component.startRoutine(fetch());
//
// A Routine is lazy and move-only; startRoutine runs it at once up to its first wait, and
// from then on the owning component owns it. Stopping a routine destroys its frames (and
// every nested routine's) at once: it runs no further code. An exception that escapes a
// routine terminates the program.

#include "engine/Coroutine.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace qm {

class Component;
class World;

namespace detail {

enum class WaitKind { None, Frame, Time, EndOfFrame, Until };

struct Wait {
  WaitKind kind = WaitKind::None;
  std::uint64_t frame = 0;  // the frame in which the wait began
  double until = 0;         // for Time: the frame time at which it ends
  std::function<bool()> done;  // for Until
};

struct RoutineState;

}  // namespace detail

class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    detail::RoutineState* state = nullptr;
    std::coroutine_handle<> continuation;  // the routine that awaits this nested one

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    [[noreturn]] void unhandled_exception() noexcept;
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }

  // co_await on a routine runs it nested inside the awaiting one.
  struct NestedAwaiter;
  NestedAwaiter operator co_await() &&;

 private:
  friend class World;
  explicit Routine(Handle h) : h_(h) {}
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

struct Routine::NestedAwaiter {
  Routine inner;
  bool await_ready() const noexcept { return !inner.h_ || inner.h_.done(); }
  std::coroutine_handle<> await_suspend(Handle outer) noexcept;
  void await_resume() noexcept {}
};

inline Routine::NestedAwaiter Routine::operator co_await() && { return NestedAwaiter{std::move(*this)}; }

// A started routine, as its owner and others see it. Copyable; an empty handle is a
// routine that never ran.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  bool valid() const { return static_cast<bool>(state_); }
  // True until the routine ends or is stopped.
  bool running() const;

  struct Awaiter {
    std::shared_ptr<detail::RoutineState> target;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) noexcept;
    void await_resume() noexcept {}
  };
  Awaiter operator co_await() const { return Awaiter{state_}; }

 private:
  friend class World;
  friend class Component;
  explicit RoutineHandle(std::shared_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::RoutineState> state_;
};

// Waits. Each may only be awaited inside a Routine.
struct WaitSecondsAwaiter {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};
struct NextFrameAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};
struct EndOfFrameAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};
// Resumes in the routine step of the first frame in which done() holds; at once when it
// holds already. The generic wait behind co_await on a request.
struct WaitUntilAwaiter {
  std::function<bool()> done;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) noexcept;
  void await_resume() noexcept {}
};

// Resumes in the first frame after this one whose time is at least now + seconds.
inline WaitSecondsAwaiter waitSeconds(double seconds) { return {seconds}; }
// Resumes in the next frame.
inline NextFrameAwaiter nextFrame() { return {}; }
// Resumes after this frame has been rendered.
inline EndOfFrameAwaiter endOfFrame() { return {}; }
inline WaitUntilAwaiter waitUntil(std::function<bool()> done) { return {std::move(done)}; }

}  // namespace qm
