#include "vision/rating/MarkerRating.h"

#include "vision/ImageTracker.h"
#include "vision/PictureCorners.h"
#include "vision/synthetic/SyntheticCamera.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace qm {

namespace {

constexpr int kFrameWidth = 1280, kFrameHeight = 720;
constexpr double kFieldOfView = 65;
// The tracker whose finding the rating foretells: one with its own settings.
const TrackerSettings kTracker{};
// Two ORB descriptors this close (of 256 bits) stand for the same corner.
constexpr int kSameCornerBits = 40;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

struct DetectionTrials::Impl {
  ImageTracker tracker{kTracker};
  Picture picture;
  CameraIntrinsics intrinsics = CameraIntrinsics::fromFieldOfView(kFrameWidth, kFrameHeight, kFieldOfView);
  float aspect = 1;
};

DetectionTrials::DetectionTrials(const Picture& picture) : impl_(std::make_unique<Impl>()) {
  impl_->picture = picture;
  impl_->aspect = static_cast<float>(picture.height) / static_cast<float>(std::max(1, picture.width));
  if (Result<int> added = impl_->tracker.addTarget(picture, 1.0f, "marker"); !added)
    refusal_ = added.error();
  else
    impl_->tracker.prepare();
}

DetectionTrials::~DetectionTrials() = default;

bool DetectionTrials::found(float areaFraction, float tiltDegrees, int trial) {
  if (!refusal_.empty()) return false;
  constexpr int kFrames = 6;
  SyntheticScript script;
  script.width = kFrameWidth;
  script.height = kFrameHeight;
  script.intrinsics = impl_->intrinsics;
  script.frameCount = kFrames;
  script.seed = 1000 + static_cast<std::uint64_t>(trial);
  script.imaging = {{0, 0.6f, 2.0f, 1.0f, 0}};
  SyntheticMarker marker;
  marker.picture = impl_->picture;
  // Each trial looks from another side and at another place of the frame, and the hand
  // holding the phone moves a little from frame to frame.
  const float axis = static_cast<float>((trial * 67) % 180);
  const Vec2 centre{0.4f + 0.2f * static_cast<float>((trial * 37) % 11) / 10, 0.42f + 0.16f * static_cast<float>((trial * 53) % 7) / 6};
  for (int f : {0, kFrames - 1}) {
    MarkerKeyframe k;
    k.frame = f;
    const float drift = f == 0 ? 0 : 0.01f;
    k.pose = placeMarker(Placement{areaFraction, tiltDegrees, axis, static_cast<float>(trial % 5) * 3 - 6,
                                   {centre.x + drift, centre.y - drift}},
                         impl_->intrinsics, kFrameWidth, kFrameHeight, 1, impl_->aspect);
    marker.keyframes.push_back(k);
  }
  script.markers.push_back(std::move(marker));
  SyntheticCamera camera(std::move(script));
  if (!camera.open()) return false;
  impl_->tracker.reset();
  for (int f = 0; f < kFrames; ++f) {
    const Picture frame = camera.render(f);
    for (const TargetReport& r : impl_->tracker.processFrame(frame, impl_->intrinsics))
      if (r.status == TrackingStatus::Tracked) return true;
  }
  return false;
}

double DetectionTrials::widthAtOneMetreCm(float areaFraction) const {
  const SyntheticPose pose = placeMarker(Placement{areaFraction, 0, 0, 0, {0.5f, 0.5f}}, impl_->intrinsics, kFrameWidth,
                                         kFrameHeight, 1, impl_->aspect);
  // The pose is in printed widths: a marker seen from z widths away is 1/z m wide at 1 m.
  return pose.translation.z > 0 ? 100.0 / pose.translation.z : 0;
}

MarkerRating rateMarker(const Picture& picture, bool findSmallestWidth) {
  MarkerRating r;
  if (!picture.valid()) {
    r.refusal = "the picture could not be read";
    r.lowers.push_back(r.refusal);
    return r;
  }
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
  // Too few corners or a pattern of repeats make a target that is not found at all, so
  // each factor caps the score instead of being outweighed by the others.
  const double weighted = 0.35 * count + 0.25 * spread + 0.25 * distinct + 0.15 * contrast;
  const double weakest = std::min({count, spread, distinct, contrast});
  r.score = static_cast<int>(std::lround(100 * std::sqrt(weighted * std::min(1.0, 0.25 + weakest))));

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

  DetectionTrials trials(picture);
  if (!trials.refusal().empty()) {
    r.refusal = trials.refusal();
    r.score = std::min(r.score, 10);
    r.lowers.insert(r.lowers.begin(), "the tracker refuses it: " + r.refusal);
    return r;
  }
  if (findSmallestWidth) {
    // Shares of the frame from large to small; the smallest found, by halving the range.
    static const float kAreas[] = {0.30f, 0.20f, 0.14f, 0.10f, 0.07f, 0.05f, 0.035f, 0.025f, 0.018f, 0.012f, 0.008f};
    int lo = 0, hi = static_cast<int>(std::size(kAreas)) - 1, best = -1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (trials.found(kAreas[mid], 15, 0)) {
        best = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    r.smallestWidthCm = best < 0 ? 0 : trials.widthAtOneMetreCm(kAreas[best]);
    if (best < 0) r.lowers.push_back("not found even at 30% of the frame");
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
