// Where the tracker finds its markers: real pictures as markers composited under
// perspective over real photographs, on a grid of sizes (the marker's width, seen
// frontally, as a share of a 640 by 480 frame), tilts and blurs, each view with its own
// roll, light and noise, every marker of the set registered at once, each view searched on
// its own as a still (one frame, no history). Beside ours: the textbook pipeline on the
// same views, and ours again with only the view's own marker registered, so that a view
// found with one target and missed with all of them shows. Bare backgrounds, under the
// same light and noise, count every find on them as a false one.
//
// Two sets that never share a picture: the tuning set (markers and backgrounds a change
// of the tracker may be tried on) and the report set (markers and backgrounds whose
// figures are quoted, never tuned on). The pictures come from opencv-doc's samples and
// from the wallpapers of Debian's desktops (install.sh installs both).
//
// Args: set (0 tuning, 1 report), textbook (1: run it beside ours). Each run prints its
// tables to standard error and leaves the headline rates as counters.
#include "RealScenes.h"
#include "OneCoreMain.h"
#include "baselines/TextbookDetector.h"
#include "vision/ImageTracker.h"
#include "vision/synthetic/SyntheticCamera.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640, kHeight = 480;
const std::string kWallpapers = "/usr/share/backgrounds/";

struct PictureSet {
  std::vector<std::string> markers;      // paths
  std::vector<std::string> backgrounds;  // paths; "video:N" is frame N of the street video
};

// A circuit board, a page of text, a wide strip of music, a cartoon, a logo, a plant, a
// painting, a notebook, a butterfly, a squirrel, paint brushes, a room, toys on boards.
PictureSet reportSet() {
  const std::string d = bench::kSampleFolder;
  return {{d + "board.jpg", d + "imageTextN.png", d + "notes.png", d + "HappyFish.jpg", d + "LinuxLogo.jpg",
           d + "aloeL.jpg", d + "starry_night.jpg", d + "ela_original.jpg", d + "butterfly.jpg", d + "squirrel_cls.jpg",
           kWallpapers + "Picture_1A_by_freespace.jpg", kWallpapers + "Wine_by_Jakkub_Mede.jpg",
           kWallpapers + "friends_by_Aitzol_Berasategi.jpg"},
          {d + "home.jpg", d + "aero3.jpg", d + "stuff.jpg", d + "leuvenB.jpg", d + "box_in_scene.png", "video:300",
           kWallpapers + "life_by_Aitzol_Berasategi.jpg", kWallpapers + "picosdeeuropa_by_Aitzol_Berasategi.jpg",
           kWallpapers + "free_by_Peter_Nerlich.jpg", kWallpapers + "greentock_by_Peter_Nerlich.jpg",
           kWallpapers + "Bridge_by_Sander_Klootwijk.jpg", kWallpapers + "sunset_by_Aitzol_Berasategi.jpg",
           kWallpapers + "mate/nature/LadyBird.jpg", kWallpapers + "mate/nature/Dune.jpg",
           kWallpapers + "mate/nature/TwoWings.jpg"}};
}

PictureSet tuningSet() {
  const std::string d = bench::kSampleFolder;
  return {{d + "baboon.jpg", d + "fruits.jpg", d + "messi5.jpg", d + "ml.png", d + "smarties.png",
           d + "opencv-logo.png", d + "graf1.png", kWallpapers + "Picture_0B_by_freespace.jpg",
           kWallpapers + "Kleiber_by_Lukas_Baubkus.jpg"},
          {d + "building.jpg", d + "aero1.jpg", d + "leuvenA.jpg", d + "basketball1.png", d + "rubberwhale1.png",
           "video:60", kWallpapers + "aitzgorri_by_Aitzol_Berasategi.jpg",
           kWallpapers + "seeding_by_Clements_Engelhardt.jpg", kWallpapers + "mate/nature/Garden.jpg",
           kWallpapers + "mate/nature/RainDrops.jpg", kWallpapers + "Dragonfly_by_Bolly.jpg"}};
}

std::string shortName(const std::string& path) {
  std::string n = path.substr(path.find_last_of('/') + 1);
  return n.substr(0, n.find_last_of('.')).substr(0, 14);
}

#ifdef QM_BENCH_DECODERS
// A marker picture as a printer would get it, no larger than 800 pixels on its long side.
std::optional<Picture> loadMarker(const std::string& path) {
  cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
  if (bgr.empty()) return std::nullopt;
  const double f = 800.0 / std::max(bgr.cols, bgr.rows);
  if (f < 1) cv::resize(bgr, bgr, cv::Size(), f, f, cv::INTER_AREA);
  return bench::fitted(bgr, bgr.cols, bgr.rows);
}

std::optional<Picture> loadBackground(const std::string& path) {
  if (path.rfind("video:", 0) == 0) {
    const int at = std::stoi(path.substr(6));
    std::vector<Picture> frames = bench::realVideo(kWidth, kHeight, 1 + at / 20, 20);
    if (frames.size() <= static_cast<std::size_t>(at / 20)) return std::nullopt;
    return std::move(frames.back());
  }
  const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
  if (bgr.empty()) return std::nullopt;
  return bench::fitted(bgr, kWidth, kHeight);
}
#else
std::optional<Picture> loadMarker(const std::string&) { return std::nullopt; }
std::optional<Picture> loadBackground(const std::string&) { return std::nullopt; }
#endif

const float kWidths[] = {0.45f, 0.30f, 0.20f, 0.15f};
const float kTilts[] = {0, 30, 45, 60};
// Gaussian blur of the whole frame, in pixels: a sharp camera, a soft one, a blurred one.
const float kBlurs[] = {0.5f, 1.2f, 2.0f};
constexpr int kNW = 4, kNT = 4, kNB = 3;

struct View {
  int marker = 0, w = 0, t = 0, b = 0;
  Picture frame;
  std::array<Vec2, 4> corners{};
};

// The marker at the distance at which, seen frontally, it spans the width share given,
// then tilted about a random axis, rolled, put at a random place wholly in the frame, under
// a random light and a little sensor noise, over one of the backgrounds.
std::optional<View> makeView(const Picture& marker, int index, int w, int t, int b,
                             const std::vector<Picture>& backgrounds, std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float aspect = static_cast<float>(marker.height) / static_cast<float>(marker.width);
  const CameraIntrinsics k = CameraIntrinsics::fromFieldOfView(kWidth, kHeight);
  for (int attempt = 0; attempt < 40; ++attempt) {
    Placement p;
    const float wide = kWidths[w] * kWidth;
    p.areaFraction = wide * wide * aspect * std::cos(kTilts[t] * 3.14159265f / 180.0f) / (kWidth * kHeight);
    p.tiltDegrees = kTilts[t];
    p.tiltAxisDegrees = 360.0f * unit(rng);
    p.rollDegrees = -60.0f + 120.0f * unit(rng);
    p.centre = Vec2(0.15f + 0.7f * unit(rng), 0.15f + 0.7f * unit(rng));
    const SyntheticPose pose = placeMarker(p, k, kWidth, kHeight, 1.0f, aspect);
    const std::array<Vec2, 4> c = projectMarker(pose, k, 1.0f, aspect);
    const bool inside = std::all_of(c.begin(), c.end(), [](Vec2 q) {
      return q.x >= 2 && q.y >= 2 && q.x <= kWidth - 3 && q.y <= kHeight - 3;
    });
    if (!inside) continue;
    SyntheticScript s;
    s.width = kWidth;
    s.height = kHeight;
    s.frameCount = 1;
    s.seed = rng();
    s.background = backgrounds[rng() % backgrounds.size()];
    SyntheticMarker m;
    m.picture = marker;
    MarkerKeyframe key;
    key.pose = pose;
    m.keyframes.push_back(key);
    s.markers.push_back(std::move(m));
    s.imaging = {{0, kBlurs[b], 1.5f + 2.5f * unit(rng), 0.65f + 0.6f * unit(rng), -20.0f + 40.0f * unit(rng)}};
    SyntheticCamera camera(std::move(s));
    if (!camera.open().ok()) return std::nullopt;
    View v;
    v.marker = index;
    v.w = w;
    v.t = t;
    v.b = b;
    std::vector<MarkerTruth> truth;
    v.frame = camera.render(0, &truth);
    v.corners = truth[0].corners;
    return v;
  }
  return std::nullopt;
}

// Right when every corner lands within 5 pixels of the truth, or 3 % of the marker's
// size in the frame for the larger ones.
bool right(const std::array<Vec2, 4>& found, const std::array<Vec2, 4>& truth) {
  const float size = std::sqrt(std::abs(0.5f * ((truth[0].x - truth[2].x) * (truth[1].y - truth[3].y) -
                                                 (truth[1].x - truth[3].x) * (truth[0].y - truth[2].y))));
  const float tolerance = std::max(5.0f, 0.03f * size);
  for (std::size_t i = 0; i < 4; ++i)
    if (glm::distance(found[i], truth[i]) > tolerance) return false;
  return true;
}

TrackerSettings stillSettings() {
  // As quillmark track reads stills: each on its own.
  TrackerSettings s;
  s.framesToConfirm = 1;
  s.smoothing = false;
  s.holdSeconds = 0;
  return s;
}

struct Scene {
  std::vector<std::string> markerNames;
  std::vector<Picture> markers;
  std::vector<Picture> backgrounds;
  std::vector<View> views;
};

const Scene& sceneOf(int set) {
  static std::map<int, Scene> made;
  auto it = made.find(set);
  if (it != made.end()) return it->second;
  Scene s;
  const PictureSet pictures = set ? reportSet() : tuningSet();
  for (const std::string& path : pictures.backgrounds)
    if (auto b = loadBackground(path)) s.backgrounds.push_back(std::move(*b));
  for (const std::string& path : pictures.markers)
    if (auto m = loadMarker(path)) {
      s.markers.push_back(std::move(*m));
      s.markerNames.push_back(shortName(path));
    }
  if (!s.backgrounds.empty()) {
    std::mt19937 rng(set ? 2027 : 1999);
    for (std::size_t m = 0; m < s.markers.size(); ++m)
      for (int w = 0; w < kNW; ++w)
        for (int t = 0; t < kNT; ++t)
          for (int b = 0; b < kNB; ++b)
            if (auto v = makeView(s.markers[m], static_cast<int>(m), w, t, b, s.backgrounds, rng))
              s.views.push_back(std::move(*v));
  }
  return made.emplace(set, std::move(s)).first->second;
}

// Found and missed, over any grouping of the views.
struct Tally {
  int found = 0, views = 0;
  void add(bool f) {
    found += f;
    ++views;
  }
  double rate() const { return views ? static_cast<double>(found) / views : 0.0; }
};

std::string percent(const Tally& t) {
  char s[16];
  std::snprintf(s, sizeof s, "%3.0f%%", 100.0 * t.rate());
  return s;
}

void BM_Envelope(benchmark::State& state) {
  const int set = static_cast<int>(state.range(0));
  const bool withTextbook = state.range(1) != 0;
  const Scene& scene = sceneOf(set);
  if (scene.views.empty()) return state.SkipWithError(bench::kSamplesMissing.c_str());
  for (auto _ : state) {
    ImageTracker all(stillSettings());
    std::vector<int> ids(scene.markers.size(), -1);
    for (std::size_t m = 0; m < scene.markers.size(); ++m)
      if (auto id = all.addTarget(scene.markers[m], 1.0f, scene.markerNames[m])) ids[m] = *id;
      else std::fprintf(stderr, "envelope: %s\n", id.error().c_str());
    all.prepare();
    std::vector<ImageTracker> alone;
    for (std::size_t m = 0; m < scene.markers.size(); ++m) {
      alone.emplace_back(stillSettings());
      (void)alone.back().addTarget(scene.markers[m], 1.0f, scene.markerNames[m]);
      alone.back().prepare();
    }
    TextbookDetector textbook;
    std::vector<int> textbookIds(scene.markers.size(), -1);
    if (withTextbook)
      for (std::size_t m = 0; m < scene.markers.size(); ++m)
        if (auto id = textbook.addTarget(scene.markers[m])) textbookIds[m] = *id;

    Tally byWidth[kNW], byTilt[kNT], byBlur[kNB], core, coreSharpSoft, overall, aloneAll;
    Tally byWidthTilt[kNW][kNT];
    Tally bookWidth[kNW], bookTilt[kNT], bookBlur[kNB], bookCore, bookAll;
    std::vector<Tally> byMarker(scene.markers.size()), aloneByMarker(scene.markers.size());
    int falseFinds = 0, lostWithAll = 0, gainedWithAll = 0;
    double oursMs = 0, bookMs = 0;
    for (const View& v : scene.views) {
      const int id = ids[static_cast<std::size_t>(v.marker)];
      // A picture the tracker refuses to register has no views to search: it is listed as
      // refused.
      if (id < 0) continue;
      const CameraIntrinsics k = CameraIntrinsics::fromFieldOfView(kWidth, kHeight);
      all.reset();
      auto start = Clock::now();
      const std::vector<TargetReport>& reports = all.processFrame(v.frame, k);
      oursMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      bool found = false;
      for (const TargetReport& r : reports) {
        if (!r.pose || r.status == TrackingStatus::NoPose) continue;
        if (r.id == id && right(r.pose->measuredCorners, v.corners))
          found = true;
        else
          ++falseFinds;
      }
      ImageTracker& own = alone[static_cast<std::size_t>(v.marker)];
      own.reset();
      const TargetReport& o = own.processFrame(v.frame, k)[0];
      const bool foundAlone = o.pose && right(o.pose->measuredCorners, v.corners);
      lostWithAll += foundAlone && !found;
      gainedWithAll += found && !foundAlone;
      aloneAll.add(foundAlone);
      aloneByMarker[static_cast<std::size_t>(v.marker)].add(foundAlone);

      byWidth[v.w].add(found);
      byTilt[v.t].add(found);
      byBlur[v.b].add(found);
      byWidthTilt[v.w][v.t].add(found);
      byMarker[static_cast<std::size_t>(v.marker)].add(found);
      overall.add(found);
      const bool inCore = kWidths[v.w] >= 0.2f && kTilts[v.t] <= 45;
      if (inCore) core.add(found);
      if (inCore && v.b < 2) coreSharpSoft.add(found);

      if (withTextbook) {
        start = Clock::now();
        const std::vector<TextbookDetector::Detection> d = textbook.detect(v.frame);
        bookMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        bool bookFound = false;
        for (const TextbookDetector::Detection& x : d)
          bookFound |= x.target == textbookIds[static_cast<std::size_t>(v.marker)] && right(x.corners, v.corners);
        bookWidth[v.w].add(bookFound);
        bookTilt[v.t].add(bookFound);
        bookBlur[v.b].add(bookFound);
        bookAll.add(bookFound);
        if (inCore) bookCore.add(bookFound);
      }
    }
    // Bare backgrounds, each under a few lights and rolls of the camera: nothing to find.
    int bareFrames = 0;
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Picture& b : scene.backgrounds)
      for (int i = 0; i < 4; ++i) {
        SyntheticScript s;
        s.width = kWidth;
        s.height = kHeight;
        s.frameCount = 1;
        s.seed = rng();
        s.background = b;
        s.imaging = {{0, kBlurs[i % kNB], 2.5f, 0.65f + 0.6f * unit(rng), -20.0f + 40.0f * unit(rng)}};
        SyntheticCamera camera(std::move(s));
        if (!camera.open().ok()) continue;
        all.reset();
        for (const TargetReport& r : all.processFrame(camera.render(0), CameraIntrinsics::fromFieldOfView(kWidth, kHeight)))
          falseFinds += r.status != TrackingStatus::NoPose;
        ++bareFrames;
      }

    const char* setName = set ? "report" : "tuning";
    std::fprintf(stderr, "\nEnvelope, %s set: %zu markers registered at once, %zu backgrounds, %zu views, %d bare frames\n",
                 setName, scene.markers.size(), scene.backgrounds.size(), static_cast<std::size_t>(overall.views), bareFrames);
    std::fprintf(stderr, "%-22s %6s %9s\n", "view", "ours", withTextbook ? "textbook" : "");
    for (int w = 0; w < kNW; ++w)
      std::fprintf(stderr, "width %3.0f %%            %6s %9s\n", 100 * kWidths[w], percent(byWidth[w]).c_str(),
                   withTextbook ? percent(bookWidth[w]).c_str() : "");
    for (int t = 0; t < kNT; ++t)
      std::fprintf(stderr, "tilt %2.0f deg            %6s %9s\n", kTilts[t], percent(byTilt[t]).c_str(),
                   withTextbook ? percent(bookTilt[t]).c_str() : "");
    for (int b = 0; b < kNB; ++b)
      std::fprintf(stderr, "blur sigma %.1f px       %6s %9s\n", kBlurs[b], percent(byBlur[b]).c_str(),
                   withTextbook ? percent(bookBlur[b]).c_str() : "");
    std::fprintf(stderr, "width >= 20 %%, <= 45 deg %5s %9s   (sharp and soft only: %s)\n", percent(core).c_str(),
                 withTextbook ? percent(bookCore).c_str() : "", percent(coreSharpSoft).c_str());
    std::fprintf(stderr, "every view              %5s %9s\n", percent(overall).c_str(),
                 withTextbook ? percent(bookAll).c_str() : "");
    std::fprintf(stderr, "\nWidth by tilt (ours):   ");
    for (float t : kTilts) std::fprintf(stderr, "%5.0f deg", t);
    std::fprintf(stderr, "\n");
    for (int w = 0; w < kNW; ++w) {
      std::fprintf(stderr, "width %3.0f %%            ", 100 * kWidths[w]);
      for (int t = 0; t < kNT; ++t) std::fprintf(stderr, "%9s", percent(byWidthTilt[w][t]).c_str());
      std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "\nBy marker: %-14s %8s %8s\n", "", "with all", "alone");
    for (std::size_t m = 0; m < scene.markers.size(); ++m)
      std::fprintf(stderr, "           %-14s %8s %8s%s\n", scene.markerNames[m].c_str(), percent(byMarker[m]).c_str(),
                   percent(aloneByMarker[m]).c_str(), ids[m] < 0 ? "  (refused)" : "");
    std::fprintf(stderr, "\nFound alone, missed with all: %d; found with all, missed alone: %d; false finds: %d\n",
                 lostWithAll, gainedWithAll, falseFinds);
    const double n = std::max(1.0, static_cast<double>(overall.views));
    std::fprintf(stderr, "Per view: ours %.2f ms%s\n", oursMs / n,
                 withTextbook ? (", textbook " + std::to_string(bookMs / n) + " ms").c_str() : "");

    state.counters["core"] = core.rate();
    state.counters["core_sharp_soft"] = coreSharpSoft.rate();
    state.counters["w45"] = byWidth[0].rate();
    state.counters["w30"] = byWidth[1].rate();
    state.counters["w20"] = byWidth[2].rate();
    state.counters["w15"] = byWidth[3].rate();
    state.counters["t0"] = byTilt[0].rate();
    state.counters["t30"] = byTilt[1].rate();
    state.counters["t45"] = byTilt[2].rate();
    state.counters["t60"] = byTilt[3].rate();
    state.counters["all"] = overall.rate();
    state.counters["alone_all"] = aloneAll.rate();
    state.counters["lost_with_all"] = lostWithAll;
    state.counters["false_finds"] = falseFinds;
    state.counters["ours_ms"] = oursMs / n;
    if (withTextbook) {
      state.counters["textbook_core"] = bookCore.rate();
      state.counters["textbook_ms"] = bookMs / n;
    }
  }
}

BENCHMARK(BM_Envelope)
    ->ArgNames({"set", "textbook"})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return qm::bench::runOnOneCore(argc, argv); }
