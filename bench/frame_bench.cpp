// Cost of one frame of the loop with a scene of the size the viewer reaches.
#include "engine/Clock.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qm;

class Spinner : public Component {
 public:
  float angle = 0;

 protected:
  void update() override {
    angle += 100.0f * static_cast<float>(world().time().deltaTime);
    // One subtraction is enough here: a step of 1/60 s adds only about 1.67 degrees.
    if (angle > 360.0f) angle -= 360.0f;
  }
};

class Waiter : public Component {};

// Never ends by itself; count stays a reference across suspensions, so the int must outlive every
// resumption.
Routine ticking(int& count) {
  for (;;) {
    co_await nextFrame();
    ++count;
  }
}

Routine sleeping(int& count) {
  for (;;) {
    co_await waitSeconds(0.05);
    ++count;
  }
}

void BM_FrameLoop(benchmark::State& state) {
  const int components = static_cast<int>(state.range(0));
  const int routines = static_cast<int>(state.range(1));
  ManualClock clock;
  World world(clock);
  // 10,000 components make 1,000 objects of ten; a remainder would be dropped.
  for (int o = 0; o < components / 10; ++o) {
    SceneObject& object = world.createObject("object" + std::to_string(o));
    for (int c = 0; c < 10; ++c) object.addComponent<Spinner>();
  }
  int resumed = 0;
  Waiter& host = world.createObject("host").addComponent<Waiter>();
  // Odd routines resume every frame, even ones about every third (0.05 s at 60 frames a second):
  // 500 of each for 1,000.
  for (int r = 0; r < routines; ++r) host.startRoutine(r % 2 ? ticking(resumed) : sleeping(resumed));
  clock.advance(1.0 / 60.0);
  // Run once untimed, so that the first frame's work stays out of the measurement.
  world.frame();

  for (auto _ : state) {
    clock.advance(1.0 / 60.0);
    world.frame();
  }
  state.counters["components"] = static_cast<double>(world.componentCount());
  state.counters["routines"] = static_cast<double>(world.routineCount());
  benchmark::DoNotOptimize(resumed);
}

BENCHMARK(BM_FrameLoop)->Args({10000, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
