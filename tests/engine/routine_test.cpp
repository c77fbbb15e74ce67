/*
 * Checks when coroutine routines start, wait, resume and end, and what stops them. Each test
 * builds its own world, starts routines from lambdas through a component and steps time by whole
 * frames. Routines push strings into a journal, often tagged with the frame count, and the test
 * compares that list with the exact order it expects. Where freeing matters, a local object in the
 * coroutine body shows how many coroutine frames are still alive.
 */
#include "Probe.h"
#include "engine/World.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

using ::testing::ElementsAre;

// Counts live instances, so a test can see that a stopped routine freed what it held.
struct Tracked {
  // Shared by all tests in the program, so a coroutine frame that outlived its test would upset
  // the counts read by the next one.
  static inline int alive = 0;
  Tracked() { ++alive; }
  Tracked(const Tracked&) { ++alive; }
  ~Tracked() { --alive; }
};

class Host : public Component {};

struct Fixture {
  Journal j;  // outlives the world, whose teardown still calls hooks
  FrameDriver d;
  Host& host = d.world().createObject("host").addComponent<Host>();
  World& w = d.world();
  std::string at() const { return std::to_string(w.time().frameCount); }
};

TEST(Routine, aStartedRoutineRunsAtOnceUpToItsFirstWait) {
  Fixture f;
  // The lambda has a name because its captures stay in the closure object, not in the coroutine
  // frame. Calling a temporary lambda would leave them dangling after the first wait.
  auto r = [&]() -> Routine {
    f.j.push_back("before");
    co_await nextFrame();
    f.j.push_back("after@" + f.at());
  };
  RoutineHandle h = f.host.startRoutine(r());
  EXPECT_THAT(f.j, ElementsAre("before"));
  EXPECT_TRUE(h.running());
  f.d.runFrames(1);
  EXPECT_THAT(f.j, ElementsAre("before", "after@1"));
  EXPECT_FALSE(h.running());
}

TEST(Routine, waitsEndOnTheRightFrame) {
  Fixture f;  // 60 frames a second
  auto r = [&]() -> Routine {
    co_await nextFrame();
    f.j.push_back("nextFrame@" + f.at());
    co_await waitSeconds(0.1);
    f.j.push_back("seconds@" + f.at());
    co_await waitSeconds(0);
    f.j.push_back("zeroSeconds@" + f.at());
    co_await endOfFrame();
    f.j.push_back("endOfFrame@" + f.at());
    co_await endOfFrame();
    f.j.push_back("endOfFrame@" + f.at());
  };
  f.d.runFrames(2);  // frame time 1/30 s
  f.host.startRoutine(r());
  f.d.runFrames(12);
  // waitSeconds(0.1) from t = 3/60 ends at the first frame with t >= 9/60: frame 9.
  // Zero seconds still waits for the next frame; end of frame resumes in the same frame,
  // and an end-of-frame wait begun at the end of a frame ends at the next one.
  EXPECT_THAT(f.j, ElementsAre("nextFrame@3", "seconds@9", "zeroSeconds@10", "endOfFrame@10",
                               "endOfFrame@11"));
}

TEST(Routine, oneFrameRunsUpdateThenRoutinesThenRenderThenEndOfFrame) {
  Fixture f;
  Probe& p = f.w.createObject("p").addComponent<Probe>(f.j, "p");
  p.onUpdate = [&](Probe&) { f.j.push_back("update"); };
  f.w.render.addListener([&] { f.j.push_back("render"); });
  // One frame passes and the journal is cleared, so what set-up and the first frame record stays
  // out of the order compared below.
  f.d.runFrames(1);
  f.j.clear();
  auto r = [&]() -> Routine {
    co_await nextFrame();
    f.j.push_back("routine");
    co_await endOfFrame();
    f.j.push_back("endOfFrame");
  };
  f.host.startRoutine(r());
  f.d.runFrames(1);
  EXPECT_THAT(f.j, ElementsAre("update", "routine", "render", "endOfFrame"));
}

TEST(Routine, stoppingAllRoutinesOfAComponentEndsThoseItOwnsWhereverStarted) {
  Fixture f;
  Host& other = f.w.createObject("other").addComponent<Host>();
  int resumed = 0;
  auto forever = [&]() -> Routine {
    Tracked held;
    for (;;) {
      co_await nextFrame();
      ++resumed;
    }
  };
  // A routine started from another component's code is still owned by host.
  auto starter = [&]() -> Routine {
    f.host.startRoutine(forever());
    co_return;
  };
  other.startRoutine(starter());
  RoutineHandle mine = other.startRoutine(forever());
  f.d.runFrames(2);
  // Two endless routines times two frames; the starter ended without waiting and adds nothing.
  // After the stop one is left, so two more frames make 6.
  EXPECT_EQ(resumed, 4);
  EXPECT_EQ(Tracked::alive, 2);
  f.host.stopAllRoutines();
  EXPECT_EQ(Tracked::alive, 1);  // the frame is destroyed at once
  f.d.runFrames(2);
  EXPECT_EQ(resumed, 6);  // only other's own routine goes on
  EXPECT_TRUE(mine.running());
  other.stopRoutine(mine);
  EXPECT_EQ(Tracked::alive, 0);
  EXPECT_EQ(f.w.routineCount(), 0u);
}

TEST(Routine, aRoutineWaitingOnAnotherResumesWhenItEndsOrIsStopped) {
  Fixture f;
  auto worker = [&](double seconds) -> Routine { co_await waitSeconds(seconds); };
  // Both parameters are taken by value, so the coroutine frame holds its own copies. A reference
  // to the temporary string would dangle once the waiter is suspended.
  auto waiter = [&](RoutineHandle target, std::string name) -> Routine {
    co_await target;
    f.j.push_back(name + "@" + f.at());
  };
  RoutineHandle ends = f.host.startRoutine(worker(0.05));
  RoutineHandle stopped = f.host.startRoutine(worker(10));
  f.host.startRoutine(waiter(ends, "ended"));
  f.host.startRoutine(waiter(stopped, "stopped"));
  f.host.startRoutine(waiter(RoutineHandle{}, "empty"));  // nothing to wait for
  f.d.runFrames(5);
  // The stop falls between frames 5 and 6. The tag stopped@6 shows that the waiter resumes in the
  // next frame, not inside this call.
  f.host.stopRoutine(stopped);
  f.d.runFrames(1);
  // 0.05 s is three frames of 1/60 s, and the waiter resumes in the same frame in which its target
  // ends. An empty handle does not suspend at all, hence frame 0.
  EXPECT_THAT(f.j, ElementsAre("empty@0", "ended@3", "stopped@6"));
}

TEST(Routine, nestedRoutinesRunInsideTheirCallerAndDieWithIt) {
  Fixture f;
  auto inner = [&](std::string name) -> Routine {
    Tracked held;
    f.j.push_back(name + ".begin@" + f.at());
    co_await nextFrame();
    f.j.push_back(name + ".end@" + f.at());
  };
  auto outer = [&]() -> Routine {
    co_await inner("a");
    f.j.push_back("between@" + f.at());
    co_await inner("b");
    f.j.push_back("done@" + f.at());
  };
  RoutineHandle h = f.host.startRoutine(outer());
  f.d.runFrames(1);
  EXPECT_THAT(f.j, ElementsAre("a.begin@0", "a.end@1", "between@1", "b.begin@1"));
  // The first inner routine has ended and freed its object; the second is suspended. Stopping the
  // outer one also destroys the frame nested inside it.
  EXPECT_EQ(Tracked::alive, 1);
  f.host.stopRoutine(h);
  EXPECT_EQ(Tracked::alive, 0);
  f.d.runFrames(2);
  EXPECT_EQ(f.j.size(), 4u);
}

TEST(Routine, hidingTheObjectStopsItsRoutinesAndAHiddenObjectStartsNone) {
  Fixture f;
  int steps = 0;
  auto counter = [&]() -> Routine {
    Tracked held;
    for (;;) {
      ++steps;
      co_await nextFrame();
    }
  };
  RoutineHandle h = f.host.startRoutine(counter());
  f.d.runFrames(1);
  f.host.object().setActive(false);
  EXPECT_FALSE(h.running());
  EXPECT_EQ(Tracked::alive, 0);
  // Calling counter() builds a coroutine without running its body, so steps stays at 2 when the
  // start is refused.
  RoutineHandle refused = f.host.startRoutine(counter());
  EXPECT_FALSE(refused.valid());
  EXPECT_EQ(steps, 2);
  // Disabling the component alone leaves its routines running.
  f.host.object().setActive(true);
  f.host.startRoutine(counter());
  f.host.setEnabled(false);
  f.d.runFrames(2);
  // One step at the start and one in each of two frames bring 2 to 5. The routine stopped by
  // hiding does not come back, or the count would be higher.
  EXPECT_EQ(steps, 5);
}

TEST(Routine, aRoutineThatStopsItselfEndsAtItsNextWait) {
  Fixture f;
  auto selfStop = [&]() -> Routine {
    Tracked held;
    // A coroutine can't be destroyed while it is executing, so the stop takes effect when it next
    // suspends. Its frame is freed by the time startRoutine returns.
    f.host.stopAllRoutines();
    f.j.push_back("still running until it waits");
    co_await nextFrame();
    f.j.push_back("never");
  };
  RoutineHandle h = f.host.startRoutine(selfStop());
  EXPECT_FALSE(h.running());
  EXPECT_EQ(Tracked::alive, 0);
  f.d.runFrames(2);
  EXPECT_THAT(f.j, ElementsAre("still running until it waits"));
}

TEST(Routine, destroyingTheOwnerStopsItsRoutines) {
  Fixture f;
  auto forever = [&]() -> Routine {
    Tracked held;
    for (;;) co_await nextFrame();
  };
  f.host.startRoutine(forever());
  f.d.runFrames(1);
  f.w.destroy(f.host.object());
  EXPECT_EQ(Tracked::alive, 0);
  f.d.runFrames(1);
  EXPECT_EQ(f.w.routineCount(), 0u);
}

TEST(Routine, waitUntilResumesOnTheFirstFrameItsConditionHolds) {
  Fixture f;
  bool flag = false;
  auto r = [&]() -> Routine {
    co_await waitUntil([&] { return flag; });
    f.j.push_back("done@" + f.at());
  };
  f.host.startRoutine(r());
  f.d.runFrames(3);
  // Changing the flag resumes nothing by itself; the condition is looked at again in frame 4.
  flag = true;
  f.d.runFrames(1);
  EXPECT_THAT(f.j, ElementsAre("done@4"));
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

TEST(Routine, aRoutineStoppedInsideANestedRoutineDoesNotGoOnInItsCaller) {
  Fixture f;
  auto failing = [&]() -> Routine {
    co_await nextFrame();
    // The stop hits the whole chain while the inner routine is executing. That routine runs to its
    // end without waiting again, and its end must not hand control back to pass.
    f.host.stopAllRoutines();
    f.j.push_back("inner finishes its step");
  };
  auto pass = [&]() -> Routine {
    co_await failing();
    f.j.push_back("caller went on");
    co_await nextFrame();
  };
  RoutineHandle h = f.host.startRoutine(pass());
  f.d.runFrames(3);
  EXPECT_THAT(f.j, ElementsAre("inner finishes its step"));
  EXPECT_FALSE(h.running());
  EXPECT_EQ(f.w.routineCount(), 0u);
}

}  // namespace
}  // namespace qm::test
