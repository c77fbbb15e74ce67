// Whether a marker's rating means what it says. For a spread of pictures (photographs,
// flat-colour logos, text alone, repeated tiles, low contrast, wide banners), the rating
// as check gives it and how long it takes, and then how often the tracker finds the
// marker in many more views than the rating's, over other real backgrounds than the
// rating's: every width and tilt of the grid, three trials each. The pictures are in two
// sets: those the rating's weights were chosen on, and those held out from that. At the
// end, one table of score against envelope detection, the Spearman rank correlation of
// the two on the held-out pictures, the good ones found in under half their views, and
// the smallest printed width against the one the envelope's backgrounds find.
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

// Scales the longer side to 480 whatever the file's size, so a 960 by 640 photograph becomes 480
// by 320 and a smaller one is enlarged. An unreadable file gives an empty Mat, which lowContrast,
// banner and pictureOf pass on, so that BM_RateAndDetect can report it.
cv::Mat example(const std::string& name) {
  cv::Mat bgr = cv::imread(std::string(kExamples) + name, cv::IMREAD_COLOR);
  if (bgr.empty()) return bgr;
  const double scale = 480.0 / std::max(bgr.cols, bgr.rows);
  cv::resize(bgr, bgr, {}, scale, scale, cv::INTER_AREA);
  return bgr;
}

cv::Mat lowContrast(const std::string& name, double keep) {
  cv::Mat m = example(name);
  // Pulls each channel towards mid grey: new = keep * old + 128 * (1 - keep). With keep 0.12,
  // black 0 becomes 113 and white 255 becomes 143, so 30 levels are left of 255 while the mean
  // brightness stays near the middle.
  if (!m.empty()) m.convertTo(m, -1, keep, 128 * (1 - keep));
  return m;
}

// Draws with a few large shapes of one colour, which leave little but outlines to find. Colours
// are in OpenCV's blue, green, red order, as from imread, because pictureOf converts them later. A
// kind other than 0 or 1 gives the star.
cv::Mat flatLogo(int kind) {
  cv::Mat m(360, 480, CV_8UC3, cv::Scalar(255, 255, 255));
  if (kind == 0) {
    cv::circle(m, {240, 180}, 130, cv::Scalar(30, 60, 200), cv::FILLED);
  } else if (kind == 1) {
    cv::rectangle(m, {60, 60}, {420, 300}, cv::Scalar(200, 120, 20), cv::FILLED);
    cv::circle(m, {240, 180}, 80, cv::Scalar(255, 255, 255), cv::FILLED);
  } else {
    // Outer and inner points alternate around the outline. fillPoly joins them in this order, so
    // moving one in the list changes the shape.
    const std::vector<cv::Point> star{{240, 30}, {280, 140}, {400, 140}, {300, 210}, {340, 330},
                                      {240, 260}, {140, 330}, {180, 210}, {80, 140}, {200, 140}};
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{star}, cv::Scalar(20, 160, 40));
  }
  return m;
}

cv::Mat textOnly(const std::vector<std::string>& lines) {
  cv::Mat m(360, 480, CV_8UC3, cv::Scalar(255, 255, 255));
  // putText takes the baseline, not the top, so the first line needs room above it. At 70 pixels a
  // line, the fifth has its baseline at 350 and a sixth would fall below the 360 rows.
  int y = 70;
  for (const std::string& l : lines) {
    cv::putText(m, l, {24, y}, cv::FONT_HERSHEY_DUPLEX, 1.4, cv::Scalar(0, 0, 0), 2, cv::LINE_AA);
    y += 70;
  }
  return m;
}

// Fills the canvas with one repeated cell, so that many places look alike. A cell of 60 gives 8 by
// 6 squares, and a cell of 40 gives 12 by 9 dots. Cells that do not divide 480 and 360 are cut off
// at the right and bottom edges.
cv::Mat tiles(int cell, bool star) {
  cv::Mat m(360, 480, CV_8UC3, cv::Scalar(255, 255, 255));
  for (int y = 0; y < m.rows; y += cell)
    for (int x = 0; x < m.cols; x += cell) {
      // Despite its name, star draws discs, of radius 13 for a cell of 40. The other case blackens
      // squares whose column and row add up to an even number; rectangle includes both its
      // corners, hence the - 1 there.
      if (star)
        cv::circle(m, {x + cell / 2, y + cell / 2}, cell / 3, cv::Scalar(40, 40, 160), cv::FILLED);
      else if (((x / cell) + (y / cell)) % 2 == 0)
        cv::rectangle(m, {x, y}, {x + cell - 1, y + cell - 1}, cv::Scalar(0, 0, 0), cv::FILLED);
    }
  return m;
}

// A wide strip of a photograph, as a banner is.
cv::Mat banner(const std::string& name, double aspect) {
  cv::Mat m = example(name);
  if (m.empty()) return m;
  // The strip keeps the full width and is cut from the middle: 480 wide at aspect 4 is 120 high.
  // The aspect must not be below the picture's own, or the strip would be taller than the picture
  // and the crop would throw.
  const int height = static_cast<int>(m.cols / aspect);
  return m(cv::Rect(0, (m.rows - height) / 2, m.cols, height)).clone();
}

// A picture is described here but not made until pictureOf calls make, so listing the samples
// reads no files.
struct Sample {
  std::string name;
  std::string group;
  std::function<cv::Mat()> make;
  bool heldOut = false;  // not looked at while the rating's weights were chosen
};

// A sample's position is its benchmark argument: registerAll passes the index and BM_RateAndDetect
// looks it up here. Entries without the last value belong to the tuning set, so a new held-out
// picture must say true.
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
      // Held out: never looked at while the rating was tuned.
      {"happy_fish", "photograph", [] { return example("HappyFish.jpg"); }, true},
      {"butterfly", "photograph", [] { return example("butterfly.jpg"); }, true},
      {"squirrel", "photograph", [] { return example("squirrel_cls.jpg"); }, true},
      {"smarties", "photograph", [] { return example("smarties.png"); }, true},
      {"cards", "photograph", [] { return example("cards.png"); }, true},
      {"suzanne", "rendering", [] { return example("Blender_Suzanne1.jpg"); }, true},
      {"apple", "photograph", [] { return example("apple.jpg"); }, true},
      {"orange", "photograph", [] { return example("orange.jpg"); }, true},
      {"chicky", "photograph", [] { return example("chicky_512.png"); }, true},
      {"blox", "rendering", [] { return example("blox.jpg"); }, true},
      {"windows_logo", "flat logo", [] { return example("WindowsLogo.jpg"); }, true},
      {"ellipses", "flat logo", [] { return example("ellipses.jpg"); }, true},
      {"notes", "text only", [] { return example("notes.png"); }, true},
      {"text_page", "text only", [] { return example("imageTextN.png"); }, true},
      {"sudoku", "repeated tiles", [] { return example("sudoku.png"); }, true},
      {"digits", "repeated tiles", [] { return example("digits.png"); }, true},
      {"calibration_board", "repeated tiles", [] { return example("left01.jpg"); }, true},
      {"squirrel_banner", "wide banner", [] { return banner("squirrel_cls.jpg", 4); }, true},
      {"butterfly_banner", "wide banner", [] { return banner("butterfly.jpg", 3); }, true},
      {"starry_banner", "wide banner", [] { return banner("starry_night.jpg", 5); }, true},
      {"suzanne_faint", "low contrast", [] { return lowContrast("Blender_Suzanne1.jpg", 0.15); }, true},
  };
  return all;
}

// Turns a missing file into a default Picture, whose valid() BM_RateAndDetect checks before
// rating.
Picture pictureOf(const Sample& s) {
  const cv::Mat bgr = s.make();
  return bgr.empty() ? Picture{} : cvpic::rgbFromBgr(bgr);
}

// The envelope's backgrounds: real scenes, none of them among the rating's own (the
// check command's building, street and desk).
const std::vector<Picture>& envelopeBackgrounds() {
  // Read once, on first use, and shared by the runs of all pictures. A file that cannot be read is
  // left out without a message, so a partial set still runs, with other backgrounds behind the
  // views; BM_RateAndDetect stops only when none is left.
  static const std::vector<Picture> all = [] {
    std::vector<Picture> out;
    for (const char* name : {"home.jpg", "aero1.jpg", "board.jpg", "box_in_scene.png", "basketball1.png",
                             "rubberwhale1.png", "messi5.jpg", "aero3.jpg"}) {
      const cv::Mat bgr = cv::imread(std::string(kExamples) + name, cv::IMREAD_COLOR);
      if (!bgr.empty()) out.push_back(cvpic::rgbFromBgr(bgr));
    }
    return out;
  }();
  return all;
}
// The check command's backgrounds, read the same way.
const std::vector<Picture>& ratingBackgrounds() {
  static const std::vector<Picture> all = [] {
    std::vector<Picture> out;
    for (const char* name : {"building.jpg", "leuvenA.jpg", "stuff.jpg"}) {
      const cv::Mat bgr = cv::imread(std::string(kExamples) + name, cv::IMREAD_COLOR);
      if (!bgr.empty()) out.push_back(cvpic::rgbFromBgr(bgr));
    }
    return out;
  }();
  return all;
}

// One row of the final table. The two shares run from 0 to 1 and are printed as percentages. A
// width of 0 from envelopeSmallestCm means that not even the widest view was found often enough.
struct Outcome {
  std::string name, group;
  bool heldOut = false;
  int score = 0;
  double ratedFound = 0;  // share of the rating's own views
  double rate = 0;        // share of the envelope's views
  double smallestCm = 0, envelopeSmallestCm = 0;
  std::string lowers;
};
// Carries results from the benchmark runs to printTable. Each completed call of BM_RateAndDetect
// adds a row, so running a picture again, as with repetitions, lists and counts it again.
std::vector<Outcome>& outcomes() {
  static std::vector<Outcome> o;
  return o;
}

// Four widths, four tilts and three trials make the 48 views behind each envelope rate.
constexpr float kWidths[] = {0.45f, 0.30f, 0.20f, 0.15f};
constexpr float kTilts[] = {0, 30, 45, 60};
constexpr float kBlurs[] = {0.6f, 1.2f, 1.8f};
constexpr int kTrials = 3;
// Widths for the smallest printed width, finer than the rating's own steps.
constexpr float kScanWidths[] = {0.45f, 0.40f, 0.36f, 0.32f, 0.29f, 0.26f, 0.23f, 0.21f, 0.19f, 0.17f, 0.155f,
                                 0.14f, 0.125f, 0.113f, 0.10f, 0.09f, 0.081f, 0.073f, 0.066f, 0.059f, 0.053f,
                                 0.048f, 0.043f, 0.039f, 0.035f, 0.031f};

// The smallest width facing the camera (tilted 10 degrees, as the rating's) at which the
// marker is found over most of three envelope backgrounds, every larger width found too.
double envelopeSmallestCm(DetectionTrials& trials) {
  // Goes from the widest view down and stops at the first width that fails, so a lucky find at a
  // smaller width cannot count. The result stays 0 if the widest already fails.
  double smallest = 0;
  for (float width : kScanWidths) {
    int hits = 0;
    for (int b = 0; b < 3; ++b) {
      MarkerView v;
      v.widthShare = width;
      v.tiltDegrees = 10;
      // Backgrounds 1, 3 and 5, and trials 700 to 702, are the same at every width, so two steps
      // of the scan differ in width alone. These trial numbers also stay clear of the grid's 500
      // to 547.
      v.background = b * 2 + 1;
      v.trial = 700 + b;
      hits += trials.found(v);
    }
    // Two finds of three go on (4 > 3); one find stops the scan (2 <= 3).
    if (2 * hits <= 3) break;
    smallest = DetectionTrials::widthAtOneMetreCm(width);
  }
  return smallest;
}

void BM_RateAndDetect(benchmark::State& state) {
  const Sample& s = samples()[static_cast<std::size_t>(state.range(0))];
  const Picture picture = pictureOf(s);
  if (!picture.valid() || envelopeBackgrounds().empty() || ratingBackgrounds().empty()) {
    state.SkipWithError(("cannot read the picture " + s.name + " or the backgrounds (install opencv-doc)").c_str());
    return;
  }
  // Declared outside the timed loop because the score, widths and reasons are used after it.
  MarkerRating rating;
  // The time measured is the rating as check gives it, the smallest width included.
  for (auto _ : state) {
    rating = rateMarker(picture, ratingBackgrounds(), true);
    benchmark::DoNotOptimize(rating.score);
  }
  // Everything from here on runs after the timed loop has ended, so the many detections do not
  // count towards the rating's time.
  DetectionTrials trials(picture, envelopeBackgrounds());
  int found = 0, tried = 0;
  for (float width : kWidths)
    for (float tilt : kTilts)
      for (int t = 0; t < kTrials; ++t) {
        MarkerView v;
        v.widthShare = width;
        v.tiltDegrees = tilt;
        // Advances with every view, so the three trials at one width and tilt are given different
        // background numbers.
        v.background = tried;
        // Each width and tilt gets every blur once. At its start tried is a multiple of 3, so the
        // index is 2t modulo 3: trials 0, 1 and 2 take blurs 0.6, 1.8 and 1.2. This holds while
        // kTrials equals the number of blurs.
        v.blurSigma = kBlurs[static_cast<std::size_t>(tried + t) % std::size(kBlurs)];
        v.trial = 500 + tried;
        ++tried;
        if (trials.found(v)) ++found;
      }
  // The values follow the order of Outcome's members, so a member added there needs its place
  // here. The scan for the smallest width runs within this statement; lowers starts empty and is
  // joined below.
  Outcome o{s.name, s.group, s.heldOut, rating.score, rating.found, static_cast<double>(found) / tried,
            rating.smallestWidthCm, envelopeSmallestCm(trials), {}};
  for (const std::string& l : rating.lowers) o.lowers += (o.lowers.empty() ? "" : "; ") + l;
  state.SetLabel(s.group + " " + s.name + (s.heldOut ? " (held out)" : ""));
  state.counters["score"] = rating.score;
  state.counters["envelope_detection"] = o.rate;
  state.counters["features"] = rating.features;
  state.counters["smallest_cm"] = rating.smallestWidthCm;
  state.counters["envelope_smallest_cm"] = o.envelopeSmallestCm;
  // Pictures skipped above never get here, so they are missing from the table and its
  // correlations.
  outcomes().push_back(o);
}

// One benchmark per picture, named after it so that a filter can pick it. The fixed single
// iteration keeps the library from calling the function several times to choose a count, which
// would repeat the detections and add rows.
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
  // Sorts positions rather than values, so each rank can be written back to the place its value
  // came from.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
  std::vector<double> r(v.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
    // Positions count from 0 and ranks from 1. For 10, 20, 20, 30 the tied pair has i = 1 and j =
    // 2, so both get 3 / 2 + 1 = 2.5, and the ranks are 1, 2.5, 2.5, 4.
    for (std::size_t k = i; k <= j; ++k) r[order[k]] = (static_cast<double>(i + j) / 2) + 1;
    i = j + 1;
  }
  return r;
}

// Both lists must be equally long. The sums are not divided by n, since that would cancel out in
// the quotient.
double pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n, mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  // A list whose values are all equal has no spread and would divide by zero; it gives 0, as empty
  // lists do.
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// Pearson's correlation taken over ranks, which stays right with ties, and asks only whether a
// higher score goes with a higher rate, not whether the relation is a straight line.
double spearman(const std::vector<Outcome>& o) {
  std::vector<double> scores, rates;
  for (const Outcome& x : o) {
    scores.push_back(x.score);
    rates.push_back(x.rate);
  }
  return pearson(ranks(scores), ranks(rates));
}

void printTable() {
  std::vector<Outcome> o = outcomes();
  // Too few rows for a meaningful correlation, as when a filter picks one or two pictures; nothing
  // is printed then.
  if (o.size() < 3) return;
  std::sort(o.begin(), o.end(), [](const Outcome& a, const Outcome& b) { return a.score > b.score; });
  // Written to stderr, so that the benchmark's own report on stdout stays apart from it.
  std::fprintf(stderr, "\n%-18s %-15s %-8s %6s %7s %9s %9s %9s  %s\n", "picture", "kind", "set", "score", "rated",
               "envelope", "width cm", "env. cm", "lowered by");
  std::vector<Outcome> heldOut;
  int goodSeldom = 0, widthsClose = 0, widthsCompared = 0;
  for (const Outcome& x : o) {
    std::fprintf(stderr, "%-18s %-15s %-8s %6d %6.0f%% %8.0f%% %9.1f %9.1f  %s\n", x.name.c_str(), x.group.c_str(),
                 x.heldOut ? "held out" : "tuning", x.score, 100 * x.ratedFound, 100 * x.rate, x.smallestCm,
                 x.envelopeSmallestCm, x.lowers.c_str());
    if (x.heldOut) heldOut.push_back(x);
    if (x.score >= kGoodMarkerScore && x.rate < 0.5) ++goodSeldom;
    // Compares widths only where both were found, which also keeps the division from meeting a
    // zero. A rated 10 cm against 12.5 gives 0.8 and counts as close; 16 against 12.5 gives 1.28
    // and does not.
    if (x.smallestCm > 0 && x.envelopeSmallestCm > 0) {
      ++widthsCompared;
      const double ratio = x.smallestCm / x.envelopeSmallestCm;
      if (ratio >= 0.75 && ratio <= 1.25) ++widthsClose;
    }
  }
  const int views = static_cast<int>(std::size(kTilts) * std::size(kWidths)) * kTrials;
  std::fprintf(stderr, "Spearman rank correlation of score and envelope detection: %.2f on the %zu held-out pictures, "
                       "%.2f on all %zu (%d views each)\n",
               heldOut.size() >= 3 ? spearman(heldOut) : 0.0, heldOut.size(), spearman(o), o.size(), views);
  double goodRate = 0, poorRate = 0;
  int good = 0, poor = 0;
  // Adds each picture to one of two groups, split at kGoodMarkerScore. Either group may end up
  // empty, so the means below check the count before dividing.
  for (const Outcome& x : o) (x.score >= kGoodMarkerScore ? (++good, goodRate += x.rate) : (++poor, poorRate += x.rate));
  std::fprintf(stderr, "rated good (%d and above): %d pictures, mean envelope detection %.0f%%; below: %d, %.0f%%\n",
               kGoodMarkerScore, good, good ? 100 * goodRate / good : 0.0, poor, poor ? 100 * poorRate / poor : 0.0);
  std::fprintf(stderr, "rated good and found in under half of the envelope's views: %d\n", goodSeldom);
  std::fprintf(stderr, "smallest printed width within 25%% of the envelope's: %d of %d pictures found at all\n",
               widthsClose, widthsCompared);
}

}  // namespace

int main(int argc, char** argv) {
  // One core: OpenCV's own threads would otherwise share the work.
  setOpenCvThreads(1);
  // Must come before the benchmarks are run, while printTable must come after, since it reads what
  // the runs left in outcomes().
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printTable();
  return 0;
}
