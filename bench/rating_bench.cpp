// Whether a marker's rating means what it says: for a spread of pictures (photographs,
// flat-colour logos, text alone, repeated tiles, low contrast), the rating, how long it
// takes, and how often the tracker finds the marker on the synthetic camera across tilt
// and size. At the end, one table of score against detection rate and their Spearman
// rank correlation.
#include "vision/rating/MarkerRating.h"
#include "desktop/media/OpenCvPictures.h"
#include "baselines/OpenCvThreads.h"
#include "vision/OpenCvPicture.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace qm;

// Photographs and logos that Debian's opencv-doc ships.
const char* kExamples = "/usr/share/doc/opencv-doc/examples/data/";

cv::Mat example(const std::string& name) {
  cv::Mat bgr = cv::imread(std::string(kExamples) + name, cv::IMREAD_COLOR);
  if (bgr.empty()) return bgr;
  const double scale = 480.0 / std::max(bgr.cols, bgr.rows);
  cv::resize(bgr, bgr, {}, scale, scale, cv::INTER_AREA);
  return bgr;
}

cv::Mat lowContrast(const std::string& name, double keep) {
  cv::Mat m = example(name);
  if (!m.empty()) m.convertTo(m, -1, keep, 128 * (1 - keep));
  return m;
}

cv::Mat flatLogo(int kind) {
  cv::Mat m(360, 480, CV_8UC3, cv::Scalar(255, 255, 255));
  if (kind == 0) {
    cv::circle(m, {240, 180}, 130, cv::Scalar(30, 60, 200), cv::FILLED);
  } else if (kind == 1) {
    cv::rectangle(m, {60, 60}, {420, 300}, cv::Scalar(200, 120, 20), cv::FILLED);
    cv::circle(m, {240, 180}, 80, cv::Scalar(255, 255, 255), cv::FILLED);
  } else {
    const std::vector<cv::Point> star{{240, 30}, {280, 140}, {400, 140}, {300, 210}, {340, 330},
                                      {240, 260}, {140, 330}, {180, 210}, {80, 140}, {200, 140}};
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{star}, cv::Scalar(20, 160, 40));
  }
  return m;
}

cv::Mat textOnly(const std::vector<std::string>& lines) {
  cv::Mat m(360, 480, CV_8UC3, cv::Scalar(255, 255, 255));
  int y = 70;
  for (const std::string& l : lines) {
    cv::putText(m, l, {24, y}, cv::FONT_HERSHEY_DUPLEX, 1.4, cv::Scalar(0, 0, 0), 2, cv::LINE_AA);
    y += 70;
  }
  return m;
}

cv::Mat tiles(int cell, bool star) {
  cv::Mat m(360, 480, CV_8UC3, cv::Scalar(255, 255, 255));
  for (int y = 0; y < m.rows; y += cell)
    for (int x = 0; x < m.cols; x += cell) {
      if (star)
        cv::circle(m, {x + cell / 2, y + cell / 2}, cell / 3, cv::Scalar(40, 40, 160), cv::FILLED);
      else if (((x / cell) + (y / cell)) % 2 == 0)
        cv::rectangle(m, {x, y}, {x + cell - 1, y + cell - 1}, cv::Scalar(0, 0, 0), cv::FILLED);
    }
  return m;
}

struct Sample {
  std::string name;
  std::string group;
  std::function<cv::Mat()> make;
};

const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = {
      {"baboon", "photograph", [] { return example("baboon.jpg"); }},
      {"fruits", "photograph", [] { return example("fruits.jpg"); }},
      {"graffiti", "photograph", [] { return example("graf1.png"); }},
      {"starry_night", "photograph", [] { return example("starry_night.jpg"); }},
      {"building", "photograph", [] { return example("building.jpg"); }},
      {"home", "photograph", [] { return example("home.jpg"); }},
      {"opencv_logo", "flat logo", [] { return example("opencv-logo.png"); }},
      {"linux_logo", "flat logo", [] { return example("LinuxLogo.jpg"); }},
      {"disc", "flat logo", [] { return flatLogo(0); }},
      {"ring_box", "flat logo", [] { return flatLogo(1); }},
      {"star", "flat logo", [] { return flatLogo(2); }},
      {"text_poem", "text only", [] { return textOnly({"Quiet rivers", "carry old songs", "to the sea"}); }},
      {"text_word", "text only", [] { return textOnly({"", "  WELCOME"}); }},
      {"chessboard", "repeated tiles", [] { return tiles(60, false); }},
      {"dots", "repeated tiles", [] { return tiles(40, true); }},
      {"chessboard_photo", "repeated tiles", [] { return example("chessboard.png"); }},
      {"baboon_faint", "low contrast", [] { return lowContrast("baboon.jpg", 0.12); }},
      {"graffiti_faint", "low contrast", [] { return lowContrast("graf1.png", 0.08); }},
      {"fruits_dim", "low contrast", [] { return lowContrast("fruits.jpg", 0.25); }},
  };
  return all;
}

Picture pictureOf(const Sample& s) {
  const cv::Mat bgr = s.make();
  return bgr.empty() ? Picture{} : cvpic::rgbFromBgr(bgr);
}

struct Outcome {
  std::string name, group;
  int score = 0;
  double rate = 0;
};
std::vector<Outcome>& outcomes() {
  static std::vector<Outcome> o;
  return o;
}

constexpr float kTilts[] = {0, 30, 55};
constexpr float kAreas[] = {0.015f, 0.04f, 0.12f};
constexpr int kTrials = 3;

void BM_RateAndDetect(benchmark::State& state) {
  const Sample& s = samples()[static_cast<std::size_t>(state.range(0))];
  const Picture picture = pictureOf(s);
  if (!picture.valid()) {
    state.SkipWithError(("cannot read the picture " + s.name + " (install opencv-doc)").c_str());
    return;
  }
  MarkerRating rating;
  // The time measured is the rating as check gives it, the smallest width included.
  for (auto _ : state) {
    rating = rateMarker(picture, true);
    benchmark::DoNotOptimize(rating.score);
  }
  DetectionTrials trials(picture);
  int found = 0, tried = 0;
  for (float tilt : kTilts)
    for (float area : kAreas)
      for (int t = 0; t < kTrials; ++t) {
        ++tried;
        if (trials.found(area, tilt, t)) ++found;
      }
  const double rate = static_cast<double>(found) / tried;
  state.SetLabel(s.group + " " + s.name);
  state.counters["score"] = rating.score;
  state.counters["detection_rate"] = rate;
  state.counters["features"] = rating.features;
  state.counters["smallest_cm"] = rating.smallestWidthCm;
  outcomes().push_back({s.name, s.group, rating.score, rate});
}

void registerAll() {
  for (std::size_t i = 0; i < samples().size(); ++i)
    benchmark::RegisterBenchmark(("BM_RateAndDetect/" + samples()[i].name).c_str(), BM_RateAndDetect)
        ->Arg(static_cast<int>(i))
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

// Ranks with ties sharing their mean rank.
std::vector<double> ranks(const std::vector<double>& v) {
  std::vector<std::size_t> order(v.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
  std::vector<double> r(v.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
    for (std::size_t k = i; k <= j; ++k) r[order[k]] = (static_cast<double>(i + j) / 2) + 1;
    i = j + 1;
  }
  return r;
}

double pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n, mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

void printTable() {
  std::vector<Outcome> o = outcomes();
  if (o.size() < 3) return;
  std::sort(o.begin(), o.end(), [](const Outcome& a, const Outcome& b) { return a.score > b.score; });
  std::fprintf(stderr, "\n%-18s %-15s %6s %15s\n", "picture", "kind", "score", "detection rate");
  std::vector<double> scores, rates;
  for (const Outcome& x : o) {
    std::fprintf(stderr, "%-18s %-15s %6d %14.0f%%\n", x.name.c_str(), x.group.c_str(), x.score, 100 * x.rate);
    scores.push_back(x.score);
    rates.push_back(x.rate);
  }
  std::fprintf(stderr, "Spearman rank correlation of score and detection rate: %.2f (%zu pictures, %d placements each)\n",
               pearson(ranks(scores), ranks(rates)), o.size(),
               static_cast<int>(std::size(kTilts) * std::size(kAreas)) * kTrials);
  double goodRate = 0, poorRate = 0;
  int good = 0, poor = 0;
  for (const Outcome& x : o) (x.score >= kGoodMarkerScore ? (++good, goodRate += x.rate) : (++poor, poorRate += x.rate));
  std::fprintf(stderr, "rated good (%d and above): %d pictures, mean detection rate %.0f%%; below: %d, %.0f%%\n",
               kGoodMarkerScore, good, good ? 100 * goodRate / good : 0.0, poor, poor ? 100 * poorRate / poor : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  // One core: OpenCV's own threads would otherwise share the work.
  setOpenCvThreads(1);
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printTable();
  return 0;
}
