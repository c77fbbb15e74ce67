// Our image tracker against its goals, on the synthetic camera and one core: the cost of a
// frame while following 1 and 4 targets; a detection frame with 1, 20 and 100 registered;
// a searching frame with nothing to find; a whole clip in which a marker comes and goes;
// the textbook pipeline (ORB, brute-force matching against each target, ratio test,
// RANSAC) on the same frames, side by side; detection after reloads of 20 and 100
// targets; registering a target and what it holds; and, as counters, corner accuracy,
// detection rates and jitter. The frame benchmarks run on synthetic backgrounds (real=0)
// and on real photographs and street video (real=1).
#include "RealScenes.h"
#include "vision/ImageTracker.h"
#include "baselines/OpenCvThreads.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"
#include "baselines/TextbookDetector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

constexpr float kAspect = 0.75f;  // of every marker: 640 by 480 pictures

const Picture& marker(std::uint64_t seed, int width = 640, int height = 480) {
  static std::map<std::tuple<std::uint64_t, int, int>, Picture> made;
  const auto key = std::make_tuple(seed, width, height);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, makeMarkerPicture(seed, width, height)).first;
  return it->second;
}

struct Footage {
  std::vector<Picture> frames;
  std::vector<std::vector<MarkerTruth>> truth;
  CameraIntrinsics intrinsics;
};

Footage film(const SyntheticScript& script, int first = 0, int count = -1) {
  SyntheticCamera camera(script);
  Footage f;
  if (!camera.open().ok()) return f;
  f.intrinsics = camera.intrinsics();
  if (count < 0) count = script.frameCount - first;
  for (int i = first; i < first + count; ++i) {
    f.truth.emplace_back();
    f.frames.push_back(camera.render(i, &f.truth.back()));
  }
  return f;
}

// The script over real backgrounds, one per frame in turn.
Footage filmOver(const SyntheticScript& script, const std::vector<Picture>& backgrounds) {
  Footage f;
  f.intrinsics = SyntheticCamera(script).intrinsics();
  bench::renderOver(script, backgrounds, f.frames, f.truth);
  return f;
}

// Loaded once per frame size: decoding the samples costs more than a frame does.
const std::vector<Picture>& streetVideo(int width, int height) {
  static std::map<std::pair<int, int>, std::vector<Picture>> made;
  auto it = made.find({width, height});
  if (it == made.end()) it = made.emplace(std::make_pair(width, height), bench::realVideo(width, height, 400, 2)).first;
  return it->second;
}

// The photographs and a few far-apart frames of the video, for views that each stand on
// their own.
const std::vector<Picture>& realStills(int width, int height) {
  static std::map<std::pair<int, int>, std::vector<Picture>> made;
  auto it = made.find({width, height});
  if (it == made.end()) {
    std::vector<Picture> all = bench::realPhotos(width, height);
    const std::vector<Picture>& video = streetVideo(width, height);
    for (std::size_t i = 0; i < video.size(); i += 40) all.push_back(video[i]);
    it = made.emplace(std::make_pair(width, height), std::move(all)).first;
  }
  return it->second;
}

// A few backgrounds per frame size, shared by every scene: making one costs more than a
// frame does.
const Picture& background(int width, int height, std::uint64_t seed) {
  static std::map<std::tuple<std::uint64_t, int, int>, Picture> made;
  const auto key = std::make_tuple(seed % 8, width, height);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, makeBackgroundPicture(seed % 8, width, height)).first;
  return it->second;
}

SyntheticScript sceneScript(int width, int height, std::uint64_t seed, int frames) {
  SyntheticScript s;
  s.background = background(width, height, seed);
  s.width = width;
  s.height = height;
  s.seed = seed;
  s.frameCount = frames;
  s.imaging = {{0, 0.5f, 2.0f, 1.0f, 0.0f}};
  return s;
}

SyntheticMarker placed(std::uint64_t seed, const std::vector<std::pair<int, Placement>>& keys, int width, int height) {
  SyntheticMarker m;
  m.picture = marker(seed);
  const CameraIntrinsics k = CameraIntrinsics::fromFieldOfView(width, height);
  for (const auto& [frame, p] : keys) {
    MarkerKeyframe key;
    key.frame = frame;
    key.pose = placeMarker(p, k, width, height, 1.0f, kAspect);
    m.keyframes.push_back(key);
  }
  return m;
}

// n markers drifting and turning gently, filmed forwards then backwards, so that looping
// the footage never jumps.
Footage movingScene(int width, int height, int n, bool real = false) {
  constexpr int kFrames = 40;
  SyntheticScript s = sceneScript(width, height, 11, kFrames);
  for (int i = 0; i < n; ++i) {
    std::vector<std::pair<int, Placement>> keys;
    const Vec2 home = n == 1 ? Vec2(0.5f, 0.5f) : Vec2(i % 2 ? 0.72f : 0.28f, i / 2 ? 0.72f : 0.28f);
    for (int f = 0; f <= kFrames; f += 8) {
      Placement p;
      p.areaFraction = n == 1 ? 0.25f : 0.09f;
      p.tiltDegrees = 25.0f + 10.0f * std::sin(0.07f * f + i);
      p.tiltAxisDegrees = 40.0f * i + 2.0f * f;
      p.rollDegrees = 8.0f * std::sin(0.05f * f);
      p.centre = home + Vec2(0.04f * std::sin(0.11f * f + i), 0.03f * std::cos(0.09f * f));
      keys.emplace_back(f, p);
    }
    s.markers.push_back(placed(static_cast<std::uint64_t>(1 + i), keys, width, height));
  }
  Footage f = real ? filmOver(s, streetVideo(width, height)) : film(s);
  if (f.frames.empty()) return f;
  for (int i = kFrames - 2; i > 0; --i) {
    f.frames.push_back(f.frames[static_cast<std::size_t>(i)]);
    f.truth.push_back(f.truth[static_cast<std::size_t>(i)]);
  }
  return f;
}

struct Warp {
  float area, tilt;
};

// One still view per warp of marker 1, each in its own frame.
Footage stillViews(int width, int height, const std::vector<Warp>& warps, std::uint64_t seed, bool real = false) {
  std::mt19937 rng(static_cast<std::uint32_t>(seed));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Footage all;
  for (std::size_t i = 0; i < warps.size(); ++i) {
    Placement p;
    p.areaFraction = warps[i].area;
    p.tiltDegrees = warps[i].tilt;
    p.tiltAxisDegrees = 360.0f * unit(rng);
    p.rollDegrees = -45.0f + 90.0f * unit(rng);
    // Wholly in the frame however large: the larger, the nearer the middle.
    const float spread = 0.25f * (1.0f - std::sqrt(warps[i].area));
    p.centre = Vec2(0.5f + spread * (2 * unit(rng) - 1), 0.5f + spread * (2 * unit(rng) - 1));
    SyntheticScript s = sceneScript(width, height, seed * 1000 + i, 1);
    s.markers.push_back(placed(1, {{0, p}}, width, height));
    const std::vector<Picture>& backgrounds = realStills(width, height);
    if (real && backgrounds.empty()) return {};
    if (real) s.background = backgrounds[(seed + i) % backgrounds.size()];
    Footage one = film(s);
    all.intrinsics = one.intrinsics;
    all.frames.push_back(std::move(one.frames[0]));
    all.truth.push_back(std::move(one.truth[0]));
  }
  return all;
}

std::vector<Warp> randomWarps(int n, float minArea, float maxArea, float maxTilt, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Warp> w;
  for (int i = 0; i < n; ++i)
    w.push_back({minArea * std::pow(maxArea / minArea, unit(rng)), maxTilt * unit(rng)});
  return w;
}

float worstCornerError(const std::array<Vec2, 4>& a, const std::array<Vec2, 4>& b) {
  float worst = 0;
  for (std::size_t i = 0; i < 4; ++i) worst = std::max(worst, glm::distance(a[i], b[i]));
  return worst;
}

// A detection is right when every corner lands within a few pixels of the truth.
bool right(const std::array<Vec2, 4>& corners, const MarkerTruth& truth) {
  return worstCornerError(corners, truth.corners) < 5.0f;
}

void registerTargets(ImageTracker& tracker, int count) {
  for (int i = 0; i < count; ++i) (void)tracker.addTarget(marker(static_cast<std::uint64_t>(1 + i)), 1.0f, "t");
}

void registerTargets(TextbookDetector& detector, int count) {
  for (int i = 0; i < count; ++i) (void)detector.addTarget(marker(static_cast<std::uint64_t>(1 + i)));
}

// The textbook pipeline on the footage: mean milliseconds a frame, and the share of shown
// markers it placed right.
std::pair<double, double> textbookOn(const Footage& footage, int registered, int shown) {
  TextbookDetector detector;
  registerTargets(detector, registered);
  int right_ = 0, chances = 0;
  const auto start = Clock::now();
  for (std::size_t f = 0; f < footage.frames.size(); ++f) {
    const std::vector<TextbookDetector::Detection> found = detector.detect(footage.frames[f]);
    for (int m = 0; m < shown; ++m) {
      if (!footage.truth[f][static_cast<std::size_t>(m)].shown) continue;
      ++chances;
      for (const TextbookDetector::Detection& d : found)
        if (d.target == m && right(d.corners, footage.truth[f][static_cast<std::size_t>(m)])) {
          ++right_;
          break;
        }
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return {ms / static_cast<double>(footage.frames.size()), chances ? static_cast<double>(right_) / chances : 0.0};
}

// The textbook pipeline on the same footage beside ours: its cost a frame, ours as a share
// of it (oursMs: ours a frame), and the share of shown markers it placed right.
void compareWithTextbook(benchmark::State& state, double oursMs, const Footage& footage, int registered, int shown) {
  const auto [textbookMs, textbookRate] = textbookOn(footage, registered, shown);
  state.counters["textbook_ms"] = textbookMs;
  state.counters["vs_textbook"] = oursMs / textbookMs;
  state.counters["textbook_rate"] = textbookRate;
}

// --- Following ----------------------------------------------------------------------------

// Args: width, height, markers shown (and followed), targets registered, real background.
void BM_FollowingFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int shown = static_cast<int>(state.range(2)), registered = static_cast<int>(state.range(3));
  const Footage footage = movingScene(width, height, shown, state.range(4) != 0);
  if (footage.frames.empty()) return state.SkipWithError(bench::kSamplesMissing.c_str());
  ImageTracker tracker;
  registerTargets(tracker, registered);
  for (int f = 0; f < 4; ++f) (void)tracker.processFrame(footage.frames[static_cast<std::size_t>(f)], footage.intrinsics);
  std::size_t f = 4;
  long frames = 0, seen = 0, detected = 0;
  double error = 0;
  long measured = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::vector<TargetReport>& reports = tracker.processFrame(footage.frames[f], footage.intrinsics);
    ours += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    for (int m = 0; m < shown; ++m) {
      const TargetReport& r = reports[static_cast<std::size_t>(m)];
      if (r.status == TrackingStatus::Tracked || r.status == TrackingStatus::Limited) {
        ++seen;
        error += worstCornerError(r.pose->measuredCorners, footage.truth[f][static_cast<std::size_t>(m)].corners);
        ++measured;
      }
    }
    detected += tracker.lastFrameStats().detectionRan;
    ++frames;
    f = (f + 1) % footage.frames.size();
  }
  state.counters["seen"] = static_cast<double>(seen) / (static_cast<double>(frames) * shown);
  state.counters["worst_corner_px"] = measured ? error / measured : 0.0;
  state.counters["detect_share"] = static_cast<double>(detected) / frames;
  compareWithTextbook(state, ours / static_cast<double>(frames), footage, registered, shown);
}

BENCHMARK(BM_FollowingFrame)
    ->ArgNames({"w", "h", "shown", "registered", "real"})
    ->Args({640, 480, 1, 1, 0})
    ->Args({640, 480, 4, 4, 0})
    ->Args({640, 480, 1, 20, 0})
    ->Args({640, 480, 1, 1, 1})
    ->Args({640, 480, 4, 4, 1})
    ->Args({640, 480, 1, 20, 1})
    ->Args({1280, 720, 1, 1, 0})
    ->Args({1280, 720, 4, 4, 0})
    ->Unit(benchmark::kMillisecond);

// --- Detection ----------------------------------------------------------------------------

// A frame with nothing followed yet and a marker in view: the full detection. Args:
// width, height, registered, real background.
void BM_DetectionFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int registered = static_cast<int>(state.range(2));
  const Footage footage = stillViews(width, height, randomWarps(24, 0.08f, 0.4f, 50.0f, 3), 3, state.range(3) != 0);
  if (footage.frames.empty()) return state.SkipWithError(bench::kSamplesMissing.c_str());
  TrackerSettings settings;
  settings.framesToConfirm = 1;  // so that the frame that finds a target reports it
  ImageTracker tracker(settings);
  registerTargets(tracker, registered);
  (void)tracker.processFrame(footage.frames[0], footage.intrinsics);  // lays out the index
  std::size_t f = 0;
  long frames = 0, found = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    tracker.reset();
    const std::vector<TargetReport>& reports = tracker.processFrame(footage.frames[f], footage.intrinsics);
    ours += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    found += reports[0].pose && right(reports[0].pose->measuredCorners, footage.truth[f][0]);
    ++frames;
    f = (f + 1) % footage.frames.size();
  }
  state.counters["rate"] = static_cast<double>(found) / frames;
  compareWithTextbook(state, ours / static_cast<double>(frames), footage, registered, 1);
}

BENCHMARK(BM_DetectionFrame)
    ->ArgNames({"w", "h", "registered", "real"})
    ->Args({640, 480, 1, 0})
    ->Args({640, 480, 20, 0})
    ->Args({640, 480, 100, 0})
    ->Args({640, 480, 1, 1})
    ->Args({640, 480, 20, 1})
    ->Args({640, 480, 100, 1})
    ->Args({1280, 720, 1, 0})
    ->Args({1280, 720, 20, 0})
    ->Args({1280, 720, 100, 0})
    ->Unit(benchmark::kMillisecond);

// --- Searching ----------------------------------------------------------------------------

bool reportsSomething(const TargetReport& r) { return r.status != TrackingStatus::NoPose; }

// Frames with no marker at all, one after another, as a viewer pointed at a scene sees
// them before a marker comes into view. Anything found here is a false find. Args: width,
// height, registered, real background.
void BM_SearchingFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int registered = static_cast<int>(state.range(2));
  Footage footage;
  if (state.range(3) != 0) {
    footage.frames = streetVideo(width, height);
    const std::vector<Picture>& photos = realStills(width, height);
    footage.frames.insert(footage.frames.end(), photos.begin(), photos.end());
    footage.intrinsics = CameraIntrinsics::fromFieldOfView(width, height);
  } else {
    footage = film(sceneScript(width, height, 5, 200));
  }
  if (footage.frames.empty()) return state.SkipWithError(bench::kSamplesMissing.c_str());
  ImageTracker tracker;
  registerTargets(tracker, registered);
  tracker.prepare();
  std::size_t f = 0;
  long frames = 0, falseFinds = 0, features = 0, candidates = 0;
  for (auto _ : state) {
    for (const TargetReport& r : tracker.processFrame(footage.frames[f], footage.intrinsics))
      falseFinds += reportsSomething(r);
    features += tracker.lastFrameStats().frameFeatures;
    candidates += tracker.lastFrameStats().candidates;
    ++frames;
    f = (f + 1) % footage.frames.size();
  }
  state.counters["false_found"] = static_cast<double>(falseFinds);
  state.counters["features"] = static_cast<double>(features) / frames;
  state.counters["candidates"] = static_cast<double>(candidates) / frames;
}

BENCHMARK(BM_SearchingFrame)
    ->ArgNames({"w", "h", "registered", "real"})
    ->Args({640, 480, 1, 0})
    ->Args({640, 480, 20, 0})
    ->Args({640, 480, 1, 1})
    ->Args({640, 480, 20, 1})
    ->Unit(benchmark::kMillisecond);

// --- A whole clip -------------------------------------------------------------------------

// 300 frames: nothing for the first 100, then marker 1 comes into view and drifts, leaves
// at 170, and comes back elsewhere, tilted, from 220 on. Returns the clip and the frames
// at which the marker enters.
std::pair<Footage, std::vector<int>> comingAndGoing(int width, int height, bool real) {
  constexpr int kFrames = 300;
  SyntheticScript s = sceneScript(width, height, 17, kFrames);
  Placement first, second;
  first.areaFraction = 0.12f;
  first.tiltDegrees = 20;
  first.centre = {0.35f, 0.45f};
  second.areaFraction = 0.2f;
  second.tiltDegrees = 45;
  second.tiltAxisDegrees = 70;
  second.rollDegrees = 20;
  second.centre = {0.6f, 0.55f};
  Placement drifted = first;
  drifted.centre += Vec2(0.1f, 0.05f);
  drifted.rollDegrees = 10;
  SyntheticMarker m = placed(1, {{0, first}, {100, first}, {170, drifted}, {220, second}, {kFrames, second}}, width, height);
  m.keyframes[0].visible = false;
  m.keyframes[2].visible = false;
  s.markers.push_back(m);
  Footage f = real ? filmOver(s, streetVideo(width, height)) : film(s);
  return {std::move(f), {100, 220}};
}

// The whole clip, tracker and textbook pipeline on the same frames: the ratio of their
// costs, how many frames after it enters the marker has its first pose, and any find on
// frames where it is not there. Args: width, height, registered, real background.
void BM_Clip(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int registered = static_cast<int>(state.range(2));
  const auto [footage, entries] = comingAndGoing(width, height, state.range(3) != 0);
  if (footage.frames.size() < 300) return state.SkipWithError(bench::kSamplesMissing.c_str());
  double ours = 0, latency = 0, worstLatency = 0;
  long falseFinds = 0, runs = 0;
  for (auto _ : state) {
    ImageTracker tracker;
    registerTargets(tracker, registered);
    tracker.prepare();
    std::vector<int> firstPose(entries.size(), -1);
    std::vector<char> wasSeen(static_cast<std::size_t>(registered), 0);
    const auto start = Clock::now();
    for (std::size_t f = 0; f < footage.frames.size(); ++f) {
      const std::vector<TargetReport>& reports = tracker.processFrame(footage.frames[f], footage.intrinsics);
      const bool shown = footage.truth[f][0].shown;
      // A found event for a marker that is not in the frame.
      for (const TargetReport& r : reports) {
        const bool seenNow = r.status == TrackingStatus::Tracked || r.status == TrackingStatus::Limited;
        char& before = wasSeen[static_cast<std::size_t>(r.id)];
        falseFinds += seenNow && !before && !(r.id == 0 && shown);
        before = seenNow;
      }
      for (std::size_t e = 0; e < entries.size(); ++e)
        if (firstPose[e] < 0 && static_cast<int>(f) >= entries[e] && shown && reports[0].status == TrackingStatus::Tracked)
          firstPose[e] = static_cast<int>(f) - entries[e];
    }
    ours += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    for (int l : firstPose) {
      const double frames = l < 0 ? 1000.0 : l;
      latency += frames / static_cast<double>(entries.size());
      worstLatency = std::max(worstLatency, frames);
    }
    ++runs;
  }
  const double perFrame = ours / static_cast<double>(runs) / static_cast<double>(footage.frames.size());
  state.counters["ms_per_frame"] = perFrame;
  state.counters["first_pose_frames"] = latency / static_cast<double>(runs);
  state.counters["worst_first_pose"] = worstLatency;
  state.counters["false_found"] = static_cast<double>(falseFinds);
  compareWithTextbook(state, perFrame, footage, registered, 1);
}

BENCHMARK(BM_Clip)
    ->ArgNames({"w", "h", "registered", "real"})
    ->Args({640, 480, 1, 0})
    ->Args({640, 480, 20, 0})
    ->Args({640, 480, 1, 1})
    ->Args({640, 480, 20, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// A scene reloaded five times registers its targets again each time, after the old ones
// were removed: the entries must stay as many as the live targets, and a detection frame
// must cost what it did before the reloads. Args: registered targets, reloads.
void BM_DetectionAfterReloads(benchmark::State& state) {
  const int registered = static_cast<int>(state.range(0)), reloads = static_cast<int>(state.range(1));
  const Footage footage = stillViews(640, 480, randomWarps(24, 0.08f, 0.4f, 50.0f, 3), 3);
  TrackerSettings settings;
  settings.framesToConfirm = 1;
  ImageTracker tracker(settings);
  std::vector<int> ids;
  for (int i = 0; i < registered; ++i)
    ids.push_back(tracker.addTarget(marker(static_cast<std::uint64_t>(1 + i)), 1.0f, "t").value());
  // The fastest of three passes over the frames: what another process takes of the core
  // in between does not count.
  const auto detectionMs = [&] {
    tracker.prepare();
    double best = 1e30;
    for (int pass = 0; pass < 3; ++pass) {
      double ms = 0;
      for (const Picture& frame : footage.frames) {
        tracker.reset();
        const auto start = Clock::now();
        (void)tracker.processFrame(frame, footage.intrinsics);
        ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      best = std::min(best, ms / static_cast<double>(footage.frames.size()));
    }
    return best;
  };
  for (auto _ : state) {
    const double before = detectionMs();
    const int entriesBefore = tracker.targetCount();
    const std::size_t bytesBefore = tracker.memoryBytes();
    for (int r = 0; r < reloads; ++r) {
      for (int id : ids) tracker.removeTarget(id);
      ids.clear();
      for (int i = 0; i < registered; ++i)
        ids.push_back(tracker.addTarget(marker(static_cast<std::uint64_t>(1 + i)), 1.0f, "t").value());
    }
    const double after = detectionMs();
    state.counters["entries_before"] = entriesBefore;
    state.counters["entries_after"] = tracker.targetCount();
    state.counters["bytes_after_vs_before"] = static_cast<double>(tracker.memoryBytes()) / static_cast<double>(bytesBefore);
    state.counters["detection_ms_before"] = before;
    state.counters["detection_ms_after"] = after;
    state.counters["after_vs_before"] = after / before;
  }
}

BENCHMARK(BM_DetectionAfterReloads)
    ->ArgNames({"registered", "reloads"})
    ->Args({20, 5})
    ->Args({100, 5})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// --- Registration and memory --------------------------------------------------------------

void BM_RegisterTarget(benchmark::State& state) {
  const Picture& picture = marker(500, 1000, 1000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ImageTracker tracker;
    state.ResumeTiming();
    benchmark::DoNotOptimize(tracker.addTarget(picture, 1.0f, "poster"));
    state.PauseTiming();
    bytes = tracker.targetBytes(0);
    state.ResumeTiming();
  }
  state.counters["target_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_RegisterTarget)->Unit(benchmark::kMillisecond);

// Everything a hundred 1000 by 1000 targets hold, the index's buckets included, per
// target; and how long laying out the index over them takes.
void BM_MemoryPerTarget(benchmark::State& state) {
  constexpr int kTargets = 100;
  for (auto _ : state) {
    ImageTracker tracker;
    for (int i = 0; i < kTargets; ++i) (void)tracker.addTarget(marker(600 + i, 1000, 1000), 1.0f, "poster");
    const auto start = Clock::now();
    tracker.prepare();
    state.counters["index_layout_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.counters["bytes_per_target"] = static_cast<double>(tracker.memoryBytes()) / kTargets;
    state.counters["targets"] = tracker.targetCount();
  }
}

BENCHMARK(BM_MemoryPerTarget)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Accuracy and detection rates ---------------------------------------------------------

struct RateAndError {
  double rate = 0;
  std::vector<float> errors;  // every corner of every view placed, a frame after it was found
};

// Each view on its own: found in its first frame, measured in its second.
RateAndError rateOn(const std::vector<Warp>& warps, int width, int height, int registered, std::uint64_t seed) {
  std::mt19937 rng(static_cast<std::uint32_t>(seed));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  TrackerSettings settings;
  settings.framesToConfirm = 1;
  ImageTracker tracker(settings);
  registerTargets(tracker, registered);
  RateAndError out;
  int found = 0;
  for (std::size_t i = 0; i < warps.size(); ++i) {
    Placement p;
    p.areaFraction = warps[i].area;
    p.tiltDegrees = warps[i].tilt;
    p.tiltAxisDegrees = 360.0f * unit(rng);
    p.rollDegrees = -45.0f + 90.0f * unit(rng);
    const float spread = 0.25f * (1.0f - std::sqrt(warps[i].area));
    p.centre = Vec2(0.5f + spread * (2 * unit(rng) - 1), 0.5f + spread * (2 * unit(rng) - 1));
    SyntheticScript s = sceneScript(width, height, seed * 7919 + i, 2);
    s.markers.push_back(placed(1, {{0, p}}, width, height));
    const Footage f = film(s);
    tracker.reset();
    const TargetReport first = tracker.processFrame(f.frames[0], f.intrinsics)[0];
    if (!first.pose || !right(first.pose->measuredCorners, f.truth[0][0])) continue;
    ++found;
    const TargetReport second = tracker.processFrame(f.frames[1], f.intrinsics)[0];
    if (!second.pose) continue;
    for (std::size_t c = 0; c < 4; ++c)
      out.errors.push_back(glm::distance(second.pose->measuredCorners[c], f.truth[1][0].corners[c]));
  }
  out.rate = static_cast<double>(found) / static_cast<double>(warps.size());
  return out;
}

double textbookRateOn(const std::vector<Warp>& warps, int width, int height, int registered, std::uint64_t seed) {
  return textbookOn(stillViews(width, height, warps, seed), registered, 1).second;
}

float percentile(std::vector<float> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

std::vector<Warp> fixedArea(int n, float area, float maxTilt, std::uint32_t seed) {
  return randomWarps(n, area, area, maxTilt, seed);
}

// Args: width, height. One pass: accuracy over random warps (tilt up to 60 degrees, 5% to
// 60% of the frame), detection rates at 25% and 8% of the frame with tilt up to 60
// degrees, with 1 and 20 targets registered, and the textbook pipeline's rates beside.
void BM_Accuracy(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  for (auto _ : state) {
    const RateAndError all = rateOn(randomWarps(150, 0.05f, 0.6f, 60.0f, 1), width, height, 1, 1);
    state.counters["median_corner_px"] = percentile(all.errors, 0.5);
    state.counters["p95_corner_px"] = percentile(all.errors, 0.95);
    state.counters["rate_any"] = all.rate;
    const std::vector<Warp> quarter = fixedArea(100, 0.25f, 60.0f, 2), small = fixedArea(100, 0.08f, 60.0f, 3);
    state.counters["rate_a25_t60"] = rateOn(quarter, width, height, 1, 2).rate;
    state.counters["rate_a8_t60"] = rateOn(small, width, height, 1, 3).rate;
    state.counters["rate_a25_t60_r20"] = rateOn(quarter, width, height, 20, 2).rate;
    state.counters["rate_a8_t60_r20"] = rateOn(small, width, height, 20, 3).rate;
    state.counters["textbook_a25_t60"] = textbookRateOn(quarter, width, height, 1, 2);
    state.counters["textbook_a8_t60"] = textbookRateOn(small, width, height, 1, 3);
  }
}

BENCHMARK(BM_Accuracy)->ArgNames({"w", "h"})->Args({640, 480})->Args({1280, 720})->Iterations(1)->Unit(benchmark::kSecond);

// A still marker under sensor noise: how much its smoothed corners wander, and the
// measured ones before smoothing.
void BM_Jitter(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  constexpr int kFrames = 120, kSettle = 20;
  Placement p;
  p.tiltDegrees = 30;
  p.tiltAxisDegrees = 20;
  SyntheticScript s = sceneScript(width, height, 21, kFrames);
  s.markers.push_back(placed(1, {{0, p}}, width, height));
  const Footage footage = film(s);
  for (auto _ : state) {
    ImageTracker tracker;
    registerTargets(tracker, 1);
    std::vector<std::array<Vec2, 4>> smoothed, measured;
    for (int f = 0; f < kFrames; ++f) {
      const TargetReport& r = tracker.processFrame(footage.frames[static_cast<std::size_t>(f)], footage.intrinsics)[0];
      if (f >= kSettle && r.pose) {
        smoothed.push_back(r.pose->corners);
        measured.push_back(r.pose->measuredCorners);
      }
    }
    auto spread = [](const std::vector<std::array<Vec2, 4>>& v) {
      // Standard deviation of each coordinate about its own mean, pooled over the eight.
      double total = 0;
      for (std::size_t c = 0; c < 4; ++c) {
        Vec2 mean(0);
        for (const auto& q : v) mean += q[c] / static_cast<float>(v.size());
        for (const auto& q : v) total += glm::dot(q[c] - mean, q[c] - mean);
      }
      return v.empty() ? 0.0 : std::sqrt(total / (8.0 * static_cast<double>(v.size())));
    };
    state.counters["jitter_px"] = spread(smoothed);
    state.counters["raw_jitter_px"] = spread(measured);
    state.counters["frames_with_pose"] = static_cast<double>(smoothed.size()) / (kFrames - kSettle);
  }
}

BENCHMARK(BM_Jitter)->ArgNames({"w", "h"})->Args({640, 480})->Args({1280, 720})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // One core: OpenCV's own threads would otherwise share the work.
  setOpenCvThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
