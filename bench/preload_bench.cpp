// A preloading pass over a table whose marker pictures are all cached: the CPU the pass
// itself costs per row. Its own waits pass on the manual clock and cost nothing here.
#include "support/launch/LaunchScene.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>

namespace {

using namespace qm;
using namespace qm::test;

std::string tableOf(int rows, LoopbackServer& server) {
  std::string t = "Number,ImageTargetName,ImageTargetURL,ContentType,ImageURL,AudioURL,VideoURL1,Version\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    t += n + ",Marker " + n + "," + server.url("/m/marker" + n + ".png") + ",video,https://h/i" + n +
         ".png,https://h/a" + n + ".ogg,https://h/v" + n + ".mp4,1\n";
  }
  return t;
}

void BM_PreloadCachedRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TestPlatform platform;
  LoopbackServer server;
  const std::string png = samplePng(1);
  // Cached by an earlier launch: the pictures are there and their versions recorded.
  for (int i = 0; i < rows; ++i) {
    std::ofstream(platform.dataFolder + "/marker" + std::to_string(i) + ".png", std::ios::binary) << png;
    platform.preferences->set("version" + std::to_string(i), 1);
  }
  (void)platform.preferences->save();
  const std::string table = tableOf(rows, server);
  std::ofstream(platform.dataFolder + "/markers.csv") << table;

  double cpuPerRow = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<LaunchScene>(platform, server);
    scene->loader->ReadLocalFromFile = true;
    const std::clock_t before = std::clock();
    state.ResumeTiming();
    const bool ended = scene->driver.runUntil(
        [&, started = false]() mutable {
          if (scene->preloader->passRunning()) started = true;
          return started && !scene->preloader->passRunning();
        },
        100000);
    state.PauseTiming();
    cpuPerRow = 1000.0 * static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC / rows;
    const bool complete = ended && platform.preferences->get("version" + std::to_string(rows - 1)) == 1;
    scene.reset();
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("the pass did not complete");
      break;
    }
  }
  state.counters["rows"] = rows;
  state.counters["cpu_ms_per_row"] = cpuPerRow;
  state.counters["requests"] = server.requestCount("/m/marker0.png");
}

BENCHMARK(BM_PreloadCachedRows)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
