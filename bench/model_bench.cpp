// A model from its fetch to the placed copy under the marker, on the frame loop: the package
// downloaded or taken from the disk cache, read and checked off the frame, its copy placed
// with its colliders and gestures. Goals: a cached model of 100,000 triangles placed in
// under 50 ms, and no frame over 50 ms while any package is read, a large honest one or one
// that is refused for its shape (hostile packages of a few hundred kilobytes or less).
#include "content/manageModel.h"
#include "content/parseData.h"
#include "engine/MeshRenderer.h"
#include "engine/SceneObject.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TestPackages.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace qm;
using namespace qm::test;

// The model component in a small AR scene over the real HTTP client and package cache.
struct ModelStage {
  TestPlatform platform;  // outlives the world
  LoopbackServer server;
  FrameDriver driver{0.02};
  manageModel* models = nullptr;
  double longestFrameSeconds = 0;
  int frames = 0;

  ModelStage() {
    World& world = driver.world();
    platform.attach(world);
    SceneObject& ar = world.createObject("AR");
    parseData& dispatch = ar.addComponent<parseData>();
    dispatch.dataList.asset.transform.scale = {1, 1, 1};
    models = &ar.addComponent<manageModel>();
    models->CloudImageTarget = &world.createObject("CloudImageTarget");
    driver.runFrames(1);
  }

  // One fetch as the dispatcher starts it, frame by frame, each frame timed; a short real
  // pause between frames lets the server and the package reader go on. True once its
  // routine has ended.
  bool place(const std::string& url) {
    models->unloadModel();
    models->startRoutine(models->downloadSingleModelAB(url));
    for (int i = 0; i < 20000; ++i) {
      const auto start = std::chrono::steady_clock::now();
      driver.runFrames(1);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      longestFrameSeconds = std::max(longestFrameSeconds, took.count());
      ++frames;
      if (driver.world().routineCount() == 0) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
};

void BM_PlaceCachedModel(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  ModelStage stage;
  PackageBuilder b;
  b.addRoot(b.addNode("statue", b.addGrid(triangles)));
  stage.server.setFile("/models/statue", b.glb());
  const std::string url = stage.server.url("/models/statue");
  // Downloaded once; every placement below takes it from the disk cache.
  if (!stage.place(url) || !stage.models->model || stage.server.requestCount("/models/statue") != 1) {
    state.SkipWithError("the package was not fetched and placed");
    return;
  }
  const double firstPlacement = stage.longestFrameSeconds;
  stage.longestFrameSeconds = 0;
  for (auto _ : state) {
    if (!stage.place(url) || !stage.models->model) {
      state.SkipWithError("the model was not placed");
      break;
    }
  }
  if (stage.server.requestCount("/models/statue") != 1) state.SkipWithError("the package was fetched again");
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["longest_frame_ms"] = stage.longestFrameSeconds * 1000;
  // The download, the reading and the writing of the entry, on the frames of the first.
  state.counters["first_longest_frame_ms"] = firstPlacement * 1000;
}
BENCHMARK(BM_PlaceCachedModel)->Arg(100000)->Arg(180000)->Unit(benchmark::kMillisecond);

// A chain of objects, each with a renderer, built link by link and then hidden and shown
// as a whole: whether an object is active is known at once however deep it lies, so the
// time per link stays flat as the chain grows.
void BM_BuildAndToggleDeepChain(benchmark::State& state) {
  const auto links = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    FrameDriver driver;
    SceneObject* link = &driver.world().createObject("top");
    SceneObject& top = *link;
    for (std::size_t i = 1; i < links; ++i) {
      link = &link->createChild("link");
      link->addComponent<MeshRenderer>();
    }
    top.setActive(false);
    top.setActive(true);
    driver.runFrames(1);  // starts the renderers, as the frame after a placement does
    benchmark::DoNotOptimize(link->activeInHierarchy());
  }
  state.counters["ns_per_link"] =
      benchmark::Counter(static_cast<double>(links), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildAndToggleDeepChain)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// --- packages of every shape

const std::string kHead = R"({"asset":{"version":"2.0"},)";

std::string joined(std::size_t count, const std::function<std::string(std::size_t)>& item) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    out += item(i);
  }
  return out;
}

// The main object of each is "model", its first node, a root of its scene.
std::string deepJson() {
  return glbOfJson(kHead + R"("extras":)" + std::string(20000, '[') + std::string(20000, ']') + "}");
}
std::string nodesReusingOneMesh(std::size_t count) {
  PackageBuilder b;
  const int quad = b.addGrid(2);
  const int root = b.addNode("model");
  b.addRoot(root);
  for (std::size_t i = 1; i < count; ++i) b.addChild(root, b.addNode("n", quad));
  return b.glb();
}
std::string emptyNodes(std::size_t count) {
  return glbOfJson(kHead + R"("scenes":[{"nodes":[0]}],"nodes":[{"name":"model"},)" +
               joined(count - 1, [](std::size_t) { return std::string("{}"); }) + "]}");
}
std::string chain(std::size_t length) {
  return glbOfJson(kHead + R"("scenes":[{"nodes":[0]}],"nodes":[)" + joined(length, [&](std::size_t i) {
                 std::string node = R"({"name":"model")";
                 if (i + 1 < length) node += R"(,"children":[)" + std::to_string(i + 1) + "]";
                 return node + "}";
               }) + "]}");
}
std::string primitivesInOneMesh(std::size_t count) {
  return glbOfJson(kHead + R"("scenes":[{"nodes":[0]}],"nodes":[{"name":"model","mesh":0}],"meshes":[{"primitives":[)" +
               joined(count, [](std::size_t) { return std::string(R"({"attributes":{}})"); }) + "]}]}");
}
std::string atTheCaps() {
  // 2,048 mesh instances of 2 primitives each under one root, tiled side by side: the
  // caps' mesh instances and primitives drawn, beside 7,951 empty nodes up to the cap of
  // nodes. Laid over one another they would be refused as too costly to draw.
  PackageBuilder b;
  const int quad = b.addGrid(2);
  auto& primitives = b.model().meshes[static_cast<std::size_t>(quad)].primitives;
  primitives.resize(2, primitives.front());
  const int root = b.addNode("model");
  b.addRoot(root);
  for (int i = 0; i < 2048; ++i) b.addChild(root, b.addNode("n", quad, {float(i % 64), 0, float(i / 64)}));
  for (int i = 0; i < 7951; ++i) b.addChild(root, b.addNode("e"));
  return b.glb();
}

struct Shape {
  const char* name;
  std::function<std::string()> bytes;
  bool honest;  // read and placed; otherwise refused
};

const Shape kShapes[] = {
    {"deep_json_20000", deepJson, false},
    {"nodes_20000_one_mesh", [] { return nodesReusingOneMesh(20000); }, false},
    {"nodes_2000000", [] { return emptyNodes(2000000); }, false},
    {"chain_200000", [] { return chain(200000); }, false},
    {"primitives_1400000", [] { return primitivesInOneMesh(1400000); }, false},
    {"honest_at_the_caps", atTheCaps, true},
};

// Each fetch downloads the package again (a refused one is never kept; an honest one is
// taken from the disk cache after the first) and reads it while frames go on.
void BM_FramesWhileAPackageIsRead(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  state.SetLabel(shape.name);
  ModelStage stage;
  const std::string bytes = shape.bytes();
  stage.server.setFile("/models/model", bytes);
  const std::string url = stage.server.url("/models/model");
  for (auto _ : state) {
    if (!stage.place(url)) {
      state.SkipWithError("the fetch did not end");
      break;
    }
    if (static_cast<bool>(stage.models->model) != shape.honest) {
      state.SkipWithError(shape.honest ? "the honest package was not placed" : "the package was not refused");
      break;
    }
  }
  state.counters["package_kb"] = static_cast<double>(bytes.size()) / 1024;
  state.counters["longest_frame_ms"] = stage.longestFrameSeconds * 1000;
  state.counters["frames"] = benchmark::Counter(stage.frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FramesWhileAPackageIsRead)->DenseRange(0, std::size(kShapes) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
