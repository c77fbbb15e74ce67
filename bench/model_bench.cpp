// A model whose package is held by the disk cache, from the fetch to the placed copy: the
// package read from disk and checked, its meshes built, the copy placed under the marker
// with its colliders and gestures. Goal: under 50 ms for 100,000 triangles.
#include "content/manageModel.h"
#include "content/parseData.h"
#include "engine/SceneObject.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TestPackages.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qm;
using namespace qm::test;

void BM_PlaceCachedModel(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  TestPlatform platform;
  LoopbackServer server;
  FrameDriver driver{0.02};
  World& world = driver.world();
  platform.attach(world);

  PackageBuilder b;
  b.addRoot(b.addNode("statue", b.addGrid(triangles)));
  server.setFile("/models/statue", b.glb());
  const std::string url = server.url("/models/statue");

  SceneObject& ar = world.createObject("AR");
  parseData& dispatch = ar.addComponent<parseData>();
  dispatch.dataList.asset.transform.scale = {1, 1, 1};
  manageModel& models = ar.addComponent<manageModel>();
  models.CloudImageTarget = &world.createObject("CloudImageTarget");
  driver.runFrames(1);
  auto place = [&] {
    models.unloadModel();
    models.startRoutine(models.downloadSingleModelAB(url));
    return driver.runUntil([&] { return world.routineCount() == 0; }, 3000, 0.001) && models.model;
  };
  // Downloaded once; every placement below takes it from the disk cache.
  if (!place() || server.requestCount("/models/statue") != 1) {
    state.SkipWithError("the package was not fetched and placed");
    return;
  }
  for (auto _ : state) {
    if (!place()) {
      state.SkipWithError("the model was not placed");
      break;
    }
  }
  if (server.requestCount("/models/statue") != 1) state.SkipWithError("the package was fetched again");
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_PlaceCachedModel)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
