#include "vision/rating/MarkerRating.h"

#include "vision/ImageTracker.h"
#include "vision/OpenCvPicture.h"
#include "vision/PictureCorners.h"
#include "vision/synthetic/SyntheticCamera.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace qm {

namespace {

constexpr int kFrameWidth = 1280, kFrameHeight = 720;
constexpr double kFieldOfView = 65;
// The tracker whose finding the rating foretells: one with its own settings.
const TrackerSettings kTracker{};
// Two ORB descriptors this close (of 256 bits) stand for the same corner.
constexpr int kSameCornerBits = 40;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// A background photograph scaled to the frame once, not again for every view. Stretched
// to the frame's shape, a wall is as busy as it was.
Picture fittedBackground(const Picture& photo) {
  cv::Mat rgb = cvpic::viewOf(photo), fitted;
  if (rgb.channels() == 4) cv::cvtColor(rgb, rgb, cv::COLOR_RGBA2RGB);
  cv::resize(rgb, fitted, cv::Size(kFrameWidth, kFrameHeight), 0, 0,
             rgb.cols > kFrameWidth ? cv::INTER_AREA : cv::INTER_LINEAR);
  return cvpic::fromRgb(fitted);
}

// A phone sensor's noise, 2 grey levels, in a field a little larger than the frame so
// that each frame takes another part of it; kept as what it adds and what it takes away,
// so that laying it over a frame stays in 8 bits.
constexpr int kNoiseMargin = 64;
struct SensorNoise {
  cv::Mat adds, takes;
};
const SensorNoise& sensorNoise() {
  static const SensorNoise noise = [] {
    cv::Mat n(kFrameHeight + kNoiseMargin, kFrameWidth + kNoiseMargin, CV_16SC3);
    cv::RNG rng(0x51A7);
    rng.fill(n, cv::RNG::NORMAL, 0, 2.0);
    SensorNoise s;
    n.convertTo(s.adds, CV_8UC3);
    cv::Mat negative = -n;
    negative.convertTo(s.takes, CV_8UC3);
    return s;
  }();
  return noise;
}

// The sizes and tilts of the rating's views, and the blurs taken in turn.
constexpr float kViewWidths[] = {0.45f, 0.30f, 0.20f, 0.15f};
constexpr float kViewTilts[] = {0, 30, 45, 60};
constexpr float kViewBlurs[] = {0.6f, 1.2f, 1.8f};

TrackerSettings searchEveryFrame() {
  TrackerSettings s;
  s.searchInterval = 1;
  return s;
}

}  // namespace

std::vector<MarkerView> ratingViews() {
  std::vector<MarkerView> views;
  int i = 0;
  for (float width : kViewWidths)
    for (float tilt : kViewTilts) {
      MarkerView v;
      v.widthShare = width;
      v.tiltDegrees = tilt;
      v.background = i;
      v.blurSigma = kViewBlurs[i % std::size(kViewBlurs)];
      v.trial = i;
      views.push_back(v);
      ++i;
    }
  return views;
}

struct DetectionTrials::Impl {
  // Searching every frame: a view is given two searches, as a phone held still gets in
  // a few frames.
  ImageTracker tracker{searchEveryFrame()};
  Picture picture;
  std::vector<Picture> backgrounds;  // fitted to the frame
  CameraIntrinsics intrinsics = CameraIntrinsics::fromFieldOfView(kFrameWidth, kFrameHeight, kFieldOfView);
  float aspect = 1;
};

DetectionTrials::DetectionTrials(const Picture& picture, const std::vector<Picture>& backgrounds)
    : impl_(std::make_unique<Impl>()) {
  impl_->picture = picture;
  impl_->aspect = static_cast<float>(picture.height) / static_cast<float>(std::max(1, picture.width));
  for (const Picture& b : backgrounds)
    if (b.valid()) impl_->backgrounds.push_back(fittedBackground(b));
  if (Result<int> added = impl_->tracker.addTarget(picture, 1.0f, "marker"); !added)
    refusal_ = added.error();
  else
    impl_->tracker.prepare();
}

DetectionTrials::~DetectionTrials() = default;

int DetectionTrials::backgroundCount() const { return static_cast<int>(impl_->backgrounds.size()); }

bool DetectionTrials::found(const MarkerView& view) {
  if (!refusal_.empty()) return false;
  // Two searches and the frame that confirms the second.
  constexpr int kFrames = 3;
  SyntheticScript script;
  script.width = kFrameWidth;
  script.height = kFrameHeight;
  script.intrinsics = impl_->intrinsics;
  script.frameCount = kFrames;
  script.seed = 1000 + static_cast<std::uint64_t>(view.trial);
  // The sensor's noise is added below from a field made once: drawing it afresh for every
  // frame would cost more than the search.
  script.imaging = {{0, view.blurSigma, 0, 1.0f, 0}};
  if (!impl_->backgrounds.empty())
    script.background = impl_->backgrounds[static_cast<std::size_t>(view.background) % impl_->backgrounds.size()];
  SyntheticMarker marker;
  marker.picture = impl_->picture;
  // The marker's area in the frame when it faces the camera at this width, narrowed by the
  // tilt as a plane turned away is.
  const float aspectOfFrame = static_cast<float>(kFrameWidth) / kFrameHeight;
  const float area = view.widthShare * view.widthShare * impl_->aspect * aspectOfFrame *
                     std::cos(view.tiltDegrees * static_cast<float>(CV_PI) / 180);
  // Each trial looks from another side and at another place of the frame, and the hand
  // holding the phone moves a little from frame to frame.
  const int trial = view.trial;
  const float axis = static_cast<float>((trial * 67) % 180);
  const Vec2 centre{0.4f + 0.2f * static_cast<float>((trial * 37) % 11) / 10,
                    0.42f + 0.16f * static_cast<float>((trial * 53) % 7) / 6};
  for (int f : {0, kFrames - 1}) {
    MarkerKeyframe k;
    k.frame = f;
    const float drift = f == 0 ? 0 : 0.006f;
    k.pose = placeMarker(Placement{std::min(area, 0.9f), view.tiltDegrees, axis, static_cast<float>(trial % 5) * 3 - 6,
                                   {centre.x + drift, centre.y - drift}},
                         impl_->intrinsics, kFrameWidth, kFrameHeight, 1, impl_->aspect);
    marker.keyframes.push_back(k);
  }
  script.markers.push_back(std::move(marker));
  SyntheticCamera camera(std::move(script));
  if (!camera.open()) return false;
  impl_->tracker.reset();
  const SensorNoise& noise = sensorNoise();
  for (int f = 0; f < kFrames; ++f) {
    Picture frame = camera.render(f);
    const cv::Rect part((trial * 29 + f * 17) % kNoiseMargin, (trial * 11 + f * 23) % kNoiseMargin, kFrameWidth,
                        kFrameHeight);
    cv::Mat pixels(frame.height, frame.width, CV_8UC3, frame.pixels.data());
    cv::add(pixels, noise.adds(part), pixels);
    cv::subtract(pixels, noise.takes(part), pixels);
    for (const TargetReport& r : impl_->tracker.processFrame(frame, impl_->intrinsics))
      if (r.status == TrackingStatus::Tracked) return true;
    // A first search that found nothing worth checking is not helped by a second one on
    // nearly the same frame.
    const FrameStats& stats = impl_->tracker.lastFrameStats();
    if (f == 0 && stats.found == 0 && stats.candidates == 0) return false;
  }
  return false;
}

double DetectionTrials::widthAtOneMetreCm(float widthShare) {
  // A marker w metres wide at 1 m shows w * fx pixels wide.
  const CameraIntrinsics k = CameraIntrinsics::fromFieldOfView(kFrameWidth, kFrameHeight, kFieldOfView);
  return 100.0 * widthShare * kFrameWidth / k.fx;
}

namespace {

// What the picture's own corners say, 0..1, and what of it lowers the rating.
double cornerQuality(const Picture& picture, MarkerRating& r) {
  const PictureCorners set = pictureCorners(picture, kTracker);
  const cv::Mat& gray = set.gray;
  r.features = static_cast<int>(set.size());

  // Spread: corners in the cells of a 4 by 4 grid, and in each half.
  constexpr int kGrid = 4;
  std::array<int, kGrid * kGrid> cells{};
  int lower = 0, upper = 0, left = 0, right = 0;
  for (const cv::Point2f& p : set.points) {
    const int cx = std::clamp(static_cast<int>(p.x * kGrid / gray.cols), 0, kGrid - 1);
    const int cy = std::clamp(static_cast<int>(p.y * kGrid / gray.rows), 0, kGrid - 1);
    ++cells[static_cast<std::size_t>(cy * kGrid + cx)];
    (p.y < gray.rows / 2.0f ? upper : lower)++;
    (p.x < gray.cols / 2.0f ? left : right)++;
  }
  const int perCell = std::max(2, r.features / (kGrid * kGrid * 4));
  r.spread = static_cast<double>(std::count_if(cells.begin(), cells.end(), [&](int n) { return n >= perCell; })) /
             cells.size();

  // Distinctiveness: a corner whose descriptor is nearly that of another corner elsewhere
  // in the picture may be matched to the wrong place, and a tile repeated over the
  // picture makes many such.
  int repeated = 0;
  if (set.size() > 2) {
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> matches;
    matcher.knnMatch(set.descriptors, set.descriptors, matches, 2);
    for (std::size_t i = 0; i < matches.size(); ++i)
      for (const cv::DMatch& m : matches[i]) {
        if (m.trainIdx == static_cast<int>(i)) continue;
        const cv::Point2f d = set.points[i] - set.points[static_cast<std::size_t>(m.trainIdx)];
        if (m.distance < kSameCornerBits && d.dot(d) > 64) ++repeated;
        break;
      }
  }
  r.repeated = r.features ? static_cast<double>(repeated) / r.features : 0;

  cv::Scalar mean, deviation;
  cv::meanStdDev(gray, mean, deviation);
  r.contrast = deviation[0];

  // The tracker keeps at most targetFeatures corners of a target; a picture that yields
  // them all has all the texture it can use.
  const double count = clamp01(static_cast<double>(r.features) / kTracker.targetFeatures);
  const double spread = clamp01(r.spread / 0.75);
  const double distinct = clamp01(1 - 2.5 * r.repeated);
  const double contrast = clamp01(r.contrast / 45);

  if (count < 0.6) r.lowers.push_back("few corners (" + std::to_string(r.features) + ")");
  const auto halfShare = [&](int n) { return r.features ? static_cast<double>(n) / r.features : 0; };
  if (r.features > 0) {
    if (halfShare(lower) < 0.25) r.lowers.push_back("few corners in the lower half");
    if (halfShare(upper) < 0.25) r.lowers.push_back("few corners in the upper half");
    if (halfShare(left) < 0.25) r.lowers.push_back("few corners in the left half");
    if (halfShare(right) < 0.25) r.lowers.push_back("few corners in the right half");
  }
  if (spread < 0.6 && r.features > 0) r.lowers.push_back("corners bunched in a few places");
  if (distinct < 0.7) r.lowers.push_back("repeated pattern");
  if (contrast < 0.6) r.lowers.push_back("low contrast");

  // A long, narrow picture shows its short side small at any distance that shows it whole.
  const double longSide = std::max(picture.width, picture.height), shortSide = std::min(picture.width, picture.height);
  if (shortSide > 0 && longSide / shortSide >= 2.5) {
    char shape[96];
    std::snprintf(shape, sizeof shape, "a wide banner's shape (%.1f to 1): its short side is small in the view",
                  longSide / shortSide);
    r.lowers.push_back(shape);
  }
  // Fine text and fine lines make corners at the printed size that are gone once the
  // marker is a fifth of the view wide and a little blurred.
  if (r.features >= 60) {
    cv::Mat small;
    const double scale = 0.2 * kFrameWidth / std::max(gray.cols, gray.rows);
    cv::resize(gray, small, {}, scale, scale, cv::INTER_AREA);
    cv::GaussianBlur(small, small, {0, 0}, 1.0);
    cv::resize(small, small, {}, 2, 2, cv::INTER_LINEAR);
    const PictureCorners kept = grayCorners(small, kTracker);
    if (static_cast<double>(kept.size()) < 0.2 * r.features) r.lowers.push_back("fine text or fine detail that blurs away when small");
  }

  const double weighted = 0.35 * count + 0.25 * spread + 0.25 * distinct + 0.15 * contrast;
  const double weakest = std::min({count, spread, distinct, contrast});
  return std::sqrt(weighted * std::min(1.0, 0.25 + weakest));
}

std::string percent(float share) { return std::to_string(static_cast<int>(std::lround(share * 100))) + "%"; }

}  // namespace

MarkerRating rateMarker(const Picture& picture, const std::vector<Picture>& backgrounds, bool findSmallestWidth) {
  MarkerRating r;
  if (!picture.valid()) {
    r.refusal = "the picture could not be read";
    r.lowers.push_back(r.refusal);
    return r;
  }
  const double quality = cornerQuality(picture, r);

  DetectionTrials trials(picture, backgrounds);
  if (!trials.refusal().empty()) {
    r.refusal = trials.refusal();
    r.score = std::min(static_cast<int>(std::lround(10 * quality)), 10);
    r.lowers.insert(r.lowers.begin(), "the tracker refuses it: " + r.refusal);
    return r;
  }

  // The views, and which sizes and tilts the tracker seldom finds it at.
  const std::vector<MarkerView> views = ratingViews();
  std::array<int, std::size(kViewWidths)> foundAtWidth{}, triedAtWidth{};
  std::array<int, std::size(kViewTilts)> foundAtTilt{}, triedAtTilt{};
  int found = 0;
  for (const MarkerView& v : views) {
    const bool hit = trials.found(v);
    found += hit;
    const auto w = static_cast<std::size_t>(std::find(std::begin(kViewWidths), std::end(kViewWidths), v.widthShare) -
                                            std::begin(kViewWidths));
    const auto t = static_cast<std::size_t>(std::find(std::begin(kViewTilts), std::end(kViewTilts), v.tiltDegrees) -
                                            std::begin(kViewTilts));
    foundAtWidth[w] += hit, ++triedAtWidth[w];
    foundAtTilt[t] += hit, ++triedAtTilt[t];
  }
  r.found = static_cast<double>(found) / static_cast<double>(views.size());
  // The views decide; the corners order pictures found as often.
  r.score = static_cast<int>(std::lround(100 * (0.9 * r.found + 0.1 * quality)));

  const auto seldom = [](int hits, int tried) { return 2 * hits < tried; };
  // The largest width at which it is seldom found, when every smaller one is too.
  for (std::size_t w = 0; w < std::size(kViewWidths); ++w) {
    bool allBelow = true;
    for (std::size_t u = w; u < std::size(kViewWidths); ++u) allBelow = allBelow && seldom(foundAtWidth[u], triedAtWidth[u]);
    if (allBelow) {
      r.lowers.push_back(w == 0 ? "seldom found at any size in the view"
                                : "seldom found at " + percent(kViewWidths[w]) + " of the view's width or less");
      break;
    }
  }
  for (std::size_t t = 1; t < std::size(kViewTilts); ++t) {
    bool allBeyond = true;
    for (std::size_t u = t; u < std::size(kViewTilts); ++u) allBeyond = allBeyond && seldom(foundAtTilt[u], triedAtTilt[u]);
    if (allBeyond && !seldom(foundAtTilt[0], triedAtTilt[0])) {
      r.lowers.push_back("seldom found tilted " + std::to_string(static_cast<int>(kViewTilts[t])) + " degrees or more");
      break;
    }
  }

  if (findSmallestWidth) {
    // Widths in the view from large to small, each about 15% below the one before; the
    // smallest at which a marker facing the camera is found over most backgrounds, by
    // halving the range.
    static const float kWidths[] = {0.45f, 0.38f, 0.32f, 0.27f, 0.23f, 0.20f, 0.17f, 0.145f, 0.125f,
                                    0.105f, 0.09f, 0.077f, 0.065f, 0.055f, 0.047f, 0.04f, 0.034f};
    const int tries = std::max(1, std::min(3, trials.backgroundCount()));
    const auto foundAt = [&](float width) {
      int hits = 0;
      for (int b = 0; b < tries; ++b) {
        MarkerView v;
        v.widthShare = width;
        v.tiltDegrees = 10;
        v.background = b;
        v.trial = 100 + b;
        hits += trials.found(v);
        if (2 * hits > tries) return true;
        if (2 * (hits + tries - 1 - b) <= tries) return false;
      }
      return 2 * hits > tries;
    };
    int lo = 0, hi = static_cast<int>(std::size(kWidths)) - 1, best = -1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (foundAt(kWidths[mid])) {
        best = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    r.smallestWidthCm = best < 0 ? 0 : DetectionTrials::widthAtOneMetreCm(kWidths[best]);
    if (best < 0) r.lowers.push_back("not found even at 45% of the view's width");
  }
  return r;
}

double sharedFeatureShare(const Picture& a, const Picture& b) {
  const PictureCorners fa = pictureCorners(a, kTracker), fb = pictureCorners(b, kTracker);
  if (fa.size() < 2 || fb.size() < 2) return 0;
  // The tracker takes one picture for another only when many corners match both ways and
  // agree on one placement of the picture, as its own homography check asks.
  cv::BFMatcher matcher(cv::NORM_HAMMING, true);
  std::vector<cv::DMatch> matches;
  matcher.match(fa.descriptors, fb.descriptors, matches);
  std::vector<cv::Point2f> from, to;
  for (const cv::DMatch& m : matches)
    if (m.distance < kSameCornerBits) {
      from.push_back(fa.points[static_cast<std::size_t>(m.queryIdx)]);
      to.push_back(fb.points[static_cast<std::size_t>(m.trainIdx)]);
    }
  constexpr int kFewestAgreeing = 12;
  if (static_cast<int>(from.size()) < kFewestAgreeing) return 0;
  std::vector<unsigned char> inlier;
  cv::findHomography(from, to, cv::RANSAC, 5.0, inlier);
  const int agreeing = static_cast<int>(std::count(inlier.begin(), inlier.end(), 1));
  if (agreeing < kFewestAgreeing) return 0;
  return static_cast<double>(agreeing) / static_cast<double>(std::min(fa.size(), fb.size()));
}

}  // namespace qm
