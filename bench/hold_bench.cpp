// The tracking engine through bursts of heavy blur, on the synthetic camera with its
// truth: a marker comes into view, drifts while bursts of 3 to 6 blurred frames pass, and
// is taken away. Each case is a row: whether the content would ever be unloaded while the
// marker is in view (lost events under the tracked-only filter), the share of in-view
// frames reported Tracked, held frames included, how soon the first pose comes, the
// corner error of the frames held through the bursts, how long the engine takes to report
// the removal, and found events on frames without a marker.
#include "engine/World.h"
#include "platform/Log.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/store/DesktopFiles.h"
#include "support/FrameDriver.h"
#include "support/TempFolder.h"
#include "services/tracking/ImageTrackingEngine.h"
#include "OneCoreMain.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace qm;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kAppears = 10, kRemoved = 170, kFrames = 230;
constexpr int kBursts[] = {40, 80, 120};
constexpr double kFrameSeconds = 1.0 / 30;

SyntheticScript clip(int burst, float sigma) {
  SyntheticScript s;
  s.width = kWidth;
  s.height = kHeight;
  s.frameCount = kFrames;
  s.seed = 5;
  const CameraIntrinsics k = CameraIntrinsics::fromFieldOfView(kWidth, kHeight);
  SyntheticMarker m;
  m.picture = makeMarkerPicture(31, 480, 360);
  const auto at = [&](int frame, Placement p, bool visible = true) {
    MarkerKeyframe key;
    key.frame = frame;
    key.pose = placeMarker(p, k, kWidth, kHeight, 1.0f, 0.75f);
    key.visible = visible;
    return key;
  };
  // A hand-held camera: the marker drifts, turns and tilts a little between keyframes.
  m.keyframes = {at(0, {0.22f, 20, 0, -5, {0.45f, 0.5f}}, false), at(kAppears, {0.22f, 20, 0, -5, {0.45f, 0.5f}}),
                 at(60, {0.28f, 12, 30, 4, {0.52f, 0.48f}}), at(110, {0.25f, 28, 90, 8, {0.56f, 0.52f}}),
                 at(kRemoved - 1, {0.22f, 18, 60, -3, {0.5f, 0.5f}}),
                 at(kRemoved, {0.22f, 18, 60, -3, {0.5f, 0.5f}}, false)};
  s.markers.push_back(m);
  const float sharp = 0.6f;
  s.imaging.push_back({0, sharp, 2.0f, 1, 0});
  for (int b : kBursts) {
    s.imaging.push_back({b - 1, sharp, 2.0f, 1, 0});
    s.imaging.push_back({b, sigma, 2.0f, 1, 0});
    s.imaging.push_back({b + burst - 1, sigma, 2.0f, 1, 0});
    s.imaging.push_back({b + burst, sharp, 2.0f, 1, 0});
  }
  return s;
}

bool inBurst(int frame, int burst) {
  return std::any_of(std::begin(kBursts), std::end(kBursts), [&](int b) { return frame >= b && frame < b + burst; });
}

float median(std::vector<float> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Where the engine would read target files; these runs give it pictures only.
struct TargetFileServices {
  test::TempFolder folder;
  DesktopFiles files{folder.str()};
  OpenCvPictures pictures;
};
TargetFileServices& targetFiles() {
  static TargetFileServices services;
  return services;
}

// Args: burst length in frames, blur sigma in tenths of a pixel.
void BM_BlurBursts(benchmark::State& state) {
  const int burst = static_cast<int>(state.range(0));
  const float sigma = static_cast<float>(state.range(1)) / 10.0f;
  for (auto _ : state) {
    DebugLog log;
    test::FrameDriver driver(kFrameSeconds);
    auto owned = std::make_unique<SyntheticCamera>(clip(burst, sigma));
    SyntheticCamera* camera = owned.get();
    auto engine = std::make_unique<ImageTrackingEngine>(driver.world(), log, targetFiles().files,
                                                        targetFiles().pictures, std::move(owned));
    SceneObject& target = *engine->createImageTargetFromPicture(camera->script().markers[0].picture, 1.0f, "m").value();
    FoundLostHandler& handler = engine->attachHandler(target);
    handler.statusFilter = StatusFilter::Tracked;
    int lostInView = 0, falseFound = 0, foundCount = 0, lostAfterRemoval = -1, frame = -1;
    handler.onTargetFound.addListener([&] {
      ++foundCount;
      if (!camera->truth()[0].shown) ++falseFound;
    });
    handler.onTargetLost.addListener([&] {
      if (camera->truth()[0].shown) ++lostInView;
      if (frame >= kRemoved && lostAfterRemoval < 0) lostAfterRemoval = frame - kRemoved;
    });
    engine->start();
    int inView = 0, tracked = 0, firstPose = -1;
    std::vector<float> heldErrors;
    for (frame = 0; frame < kFrames; ++frame) {
      driver.runFrames(1);
      const MarkerTruth& truth = camera->truth()[0];
      const TargetReport& r = engine->tracker().reports()[0];
      if (!truth.shown) continue;
      ++inView;
      if (r.status != TrackingStatus::Tracked) continue;
      ++tracked;
      if (firstPose < 0) firstPose = frame - kAppears;
      if (inBurst(frame, burst))
        for (std::size_t c = 0; c < 4; ++c) heldErrors.push_back(glm::distance(r.pose->measuredCorners[c], truth.corners[c]));
    }
    state.counters["unloads_in_view"] = lostInView;
    state.counters["tracked_share"] = static_cast<double>(tracked) / inView;
    state.counters["first_pose_frame"] = firstPose;
    state.counters["held_median_px"] = median(heldErrors);
    state.counters["lost_after_s"] = lostAfterRemoval < 0 ? -1 : lostAfterRemoval * kFrameSeconds;
    state.counters["false_found"] = falseFound;
    state.counters["found_events"] = foundCount;
    engine.reset();
  }
}

BENCHMARK(BM_BlurBursts)
    ->ArgNames({"burst", "sigma10"})
    ->ArgsProduct({{3, 4, 5, 6}, {40, 70, 100}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Frames without any marker, the picture registered: every found event is a false one.
void BM_NoMarker(benchmark::State& state) {
  for (auto _ : state) {
    DebugLog log;
    test::FrameDriver driver(kFrameSeconds);
    SyntheticScript s = clip(6, 10.0f);
    const Picture picture = s.markers[0].picture;
    s.markers.clear();
    auto engine = std::make_unique<ImageTrackingEngine>(driver.world(), log, targetFiles().files,
                                                        targetFiles().pictures, std::make_unique<SyntheticCamera>(s));
    SceneObject& target = *engine->createImageTargetFromPicture(picture, 1.0f, "m").value();
    FoundLostHandler& handler = engine->attachHandler(target);
    handler.statusFilter = StatusFilter::Tracked;
    int found = 0;
    handler.onTargetFound.addListener([&] { ++found; });
    engine->start();
    driver.runFrames(kFrames);
    state.counters["false_found"] = found;
    engine.reset();
  }
}

BENCHMARK(BM_NoMarker)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qm::bench::runOnOneCore(argc, argv); }
