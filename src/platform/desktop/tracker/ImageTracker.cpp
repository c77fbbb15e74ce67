#include "platform/desktop/tracker/ImageTracker.h"

#include "platform/desktop/tracker/internal/DescriptorIndex.h"
#include "platform/desktop/tracker/internal/Features.h"
#include "platform/desktop/tracker/internal/Geometry.h"
#include "platform/desktop/tracker/internal/OpenCvPicture.h"
#include "platform/desktop/tracker/internal/PatchAlignment.h"
#include "platform/desktop/tracker/internal/TargetModel.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

namespace qm {
namespace {

using namespace tracker;

// Where a target stands between frames.
enum class Phase {
  Idle,        // not followed
  Confirming,  // found, being confirmed; no pose yet
  Following,   // Tracked or Limited
  Lost,        // Extended: last pose kept for a few frames
};

enum class Quality { None, FlowOnly, Weak, Good };

struct Measurement {
  Quality quality = Quality::None;
  cv::Matx33d homography = cv::Matx33d::eye();
  int inliers = 0;
  std::vector<cv::Point2f> framePoints;
  std::vector<cv::Point2f> targetPoints;
};

struct Track {
  Phase phase = Phase::Idle;
  Quality quality = Quality::None;
  cv::Matx33d homography = cv::Matx33d::eye();  // the last one measured
  int confirmations = 0;
  int lostFrames = 0;
  int flowOnlyFrames = 0;
  int inliers = 0;
  // Points to carry into the next frame by flow: where they were seen in this frame, and
  // where they lie on the target.
  std::vector<cv::Point2f> flowFrame;
  std::vector<cv::Point2f> flowTarget;
  OneEuroFilter filter;
  std::optional<TargetPose> pose;
};

constexpr int kFlowLevels = 3;
const cv::Size kFlowWindow(15, 15);
constexpr int kFlowPoints = 64;
// Detection looks at no more pixels than a 640 by 480 frame has: corners of larger frames
// cost more without finding more.
constexpr double kDetectionMaxPixels = 640.0 * 480.0;
constexpr int kMinMatches = 8;
constexpr int kMinMatchInliers = 8;
constexpr int kMaxCandidatesPerFrame = 6;

// The share of the target that the points span: a homography fitted to points bunched
// in a strip of the target swings wildly everywhere else.
double spanOf(const std::vector<cv::Point2f>& targetPoints, const TargetModel& model) {
  if (targetPoints.size() < 3) return 0;
  std::vector<cv::Point2f> hull;
  cv::convexHull(targetPoints, hull);
  return cv::contourArea(hull) / static_cast<double>(model.size.area());
}

constexpr double kMinSpan = 0.08;

bool good(const Alignment& a, const TargetModel& model) {
  return a.fitted && a.inliers >= std::max(8, static_cast<int>(0.4 * a.inView)) &&
         spanOf(a.targetPoints, model) >= 2 * kMinSpan;
}
bool weak(const Alignment& a, const TargetModel& model) {
  return a.fitted && a.inliers >= 10 && spanOf(a.targetPoints, model) >= kMinSpan;
}

int rank(const Alignment& a, const TargetModel& model) { return good(a, model) ? 2 : weak(a, model) ? 1 : 0; }

double shareFound(const Alignment& a) { return a.inView ? static_cast<double>(a.inliers) / a.inView : 0.0; }

// Nearly every patch in view found: the frame is sharp and nothing covers the target, so
// the fine level is the most accurate there is.
bool sharp(const Alignment& a, const TargetModel& model) { return good(a, model) && shareFound(a) >= 0.85; }

// The finer of two alignments of the same frame, unless the coarser holds better or finds
// clearly more of its patches. A blurred frame matches the sharp fine patches poorly and
// pulls them off their places, while the smoother coarse ones still fit; a cover hides
// patches of every level alike and leaves the choice to the fine level.
Alignment& finerUnlessBlurred(Alignment& finer, Alignment& coarser, const TargetModel& model) {
  const int f = rank(finer, model), c = rank(coarser, model);
  if (c != f) return c > f ? coarser : finer;
  return f > 0 && shareFound(coarser) >= shareFound(finer) + 0.15 ? coarser : finer;
}

// Few points, or points on part of the target only, pin down a homography badly: its
// perspective swings. They still pin down an affine change of the seed, which keeps the
// perspective the seed had and follows the small changes of it.
cv::Matx33d correctSeed(const cv::Matx33d& seed, const Alignment& a) {
  std::vector<cv::Point2f> predicted;
  predicted.reserve(a.targetPoints.size());
  for (const cv::Point2f& p : a.targetPoints) predicted.push_back(mapPoint(seed, p));
  const cv::Mat c = cv::estimateAffine2D(predicted, a.framePoints, cv::noArray(), cv::RANSAC, 2.0);
  if (c.empty()) return a.homography;
  const cv::Matx23d m(c);
  return cv::Matx33d(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1) * seed;
}

// Up to n of the points, taken evenly through them so that they stay spread over the
// target.
void keepEvenly(std::vector<cv::Point2f>& frame, std::vector<cv::Point2f>& target, std::size_t n) {
  if (frame.size() <= n) return;
  std::vector<cv::Point2f> f, t;
  f.reserve(n);
  t.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = i * frame.size() / n;
    f.push_back(frame[at]);
    t.push_back(target[at]);
  }
  frame.swap(f);
  target.swap(t);
}

// The corners moved by the homography stay near those of the seed: a re-anchoring that
// jumped has latched onto something else.
bool closeTo(const Quad& a, const Quad& b, double tolerance) {
  for (std::size_t i = 0; i < 4; ++i)
    if (std::hypot(a[i].x - b[i].x, a[i].y - b[i].y) > tolerance) return false;
  return true;
}

double quadSize(const Quad& q) { return std::sqrt(std::max(0.0, quadArea(q))); }

}  // namespace

struct ImageTracker::Impl {
  TrackerSettings settings;
  RegistrationOptions registration;
  AlignOptions align;
  FeatureExtractor extractor;
  DescriptorIndex index;
  std::vector<TargetModel> targets;
  std::vector<Track> tracks;
  std::vector<TargetReport> reports;
  FrameStats stats;

  cv::Mat gray;
  cv::Size frameSize;
  double flowScale = 1;
  std::vector<cv::Mat> previousPyramid, pyramid;
  long long frameIndex = 0;
  FeatureSet frameFeatures;
  std::vector<IndexMatch> matches;

  explicit Impl(TrackerSettings s) : settings(s) {}

  Result<int> add(const cv::Mat& gray, float printedWidth, std::string name);
  void process(const Picture& frame, const CameraIntrinsics& intrinsics, double seconds);
  void forgetFollowing();

  struct Flow {
    bool nudges = false;  // only moved the last pose by the shift of a few points
    bool seeds = false;   // brought the target near enough to re-anchor it
    bool holds = false;  // and well enough to stand in for a measurement
    cv::Matx33d homography = cv::Matx33d::eye();
    std::vector<cv::Point2f> framePoints, targetPoints;  // the points followed
  };
  Flow flow(const Track& t, const TargetModel& model);
  Measurement measure(const Track& t, const TargetModel& model);
  void update(Track& t, Measurement m);
  void detect();
  bool verify(const TargetModel& model, const cv::Matx33d& h, Alignment& out);
  void report(int id, const CameraIntrinsics& k, double seconds);
};

Result<int> ImageTracker::Impl::add(const cv::Mat& g, float printedWidth, std::string name) {
  if (!(printedWidth > 0) || !std::isfinite(printedWidth))
    return Error{"image target '" + name + "' needs a printed width above zero"};
  if (targets.size() >= 0xffff) return Error{"too many image targets"};
  FeatureSet features;
  Result<TargetModel> model = buildTargetModel(g, printedWidth, std::move(name), registration, extractor, features);
  if (!model) return Error{model.error()};
  const int id = static_cast<int>(targets.size());
  index.add(id, features.descriptors, features.points);
  targets.push_back(std::move(model).value());
  tracks.emplace_back();
  tracks.back().filter = OneEuroFilter(settings.smoothingFilter);
  reports.push_back({id, TrackingStatus::NoPose, std::nullopt, 0});
  return id;
}

void ImageTracker::Impl::forgetFollowing() {
  for (Track& t : tracks) {
    const OneEuroFilter filter(settings.smoothingFilter);
    t = Track{};
    t.filter = filter;
  }
  for (TargetReport& r : reports) r = {r.id, TrackingStatus::NoPose, std::nullopt, 0};
  previousPyramid.clear();
  pyramid.clear();
}

ImageTracker::Impl::Flow ImageTracker::Impl::flow(const Track& t, const TargetModel& model) {
  Flow out;
  if (t.flowFrame.size() < 4 || previousPyramid.empty()) return out;
  const float s = static_cast<float>(flowScale);
  std::vector<cv::Point2f> from, to, back;
  from.reserve(t.flowFrame.size());
  for (const cv::Point2f& p : t.flowFrame) from.emplace_back((p.x + 0.5f) * s - 0.5f, (p.y + 0.5f) * s - 0.5f);
  std::vector<unsigned char> ok, okBack;
  std::vector<float> err;
  const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03);
  cv::calcOpticalFlowPyrLK(previousPyramid, pyramid, from, to, ok, err, kFlowWindow, kFlowLevels, stop);
  back = from;
  cv::calcOpticalFlowPyrLK(pyramid, previousPyramid, to, back, okBack, err, kFlowWindow, kFlowLevels, stop,
                           cv::OPTFLOW_USE_INITIAL_FLOW);
  std::vector<cv::Point2f> before;
  for (std::size_t i = 0; i < from.size(); ++i) {
    // A point that does not come back to where it started was not followed.
    if (!ok[i] || !okBack[i] || cv::norm(back[i] - from[i]) > 0.75) continue;
    before.push_back(t.flowFrame[i]);
    out.framePoints.emplace_back((to[i].x + 0.5f) / s - 0.5f, (to[i].y + 0.5f) / s - 0.5f);
    out.targetPoints.push_back(t.flowTarget[i]);
  }
  if (out.framePoints.size() < 4) {
    // Too few to fit anything, but if the survivors agree on how far they moved, that
    // shift brings the re-anchoring within reach of a target that jumped.
    if (out.framePoints.size() < 2) return out;
    std::vector<cv::Point2f> shift;
    for (std::size_t i = 0; i < before.size(); ++i) shift.push_back(out.framePoints[i] - before[i]);
    for (std::size_t i = 1; i < shift.size(); ++i)
      if (cv::norm(shift[i] - shift[0]) > 2.0) return out;
    cv::Point2f mean(0, 0);
    for (const cv::Point2f& d : shift) mean += d * (1.0f / static_cast<float>(shift.size()));
    out.homography = cv::Matx33d(1, 0, mean.x, 0, 1, mean.y, 0, 0, 1) * t.homography;
    out.nudges = true;
    return out;
  }
  // As a seed: how the points moved, as a move, turn and scale of last frame's pose,
  // which a few points on part of the target still pin down.
  const cv::Mat c = cv::estimateAffinePartial2D(before, out.framePoints, cv::noArray(), cv::RANSAC, 2.0);
  if (c.empty()) return out;
  const cv::Matx23d m(c);
  out.homography = cv::Matx33d(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1) * t.homography;
  out.seeds = true;
  // As a measurement on its own: a homography of enough points spread over the target.
  if (out.framePoints.size() < 8) return out;
  std::vector<unsigned char> inlier;
  const cv::Mat h = cv::findHomography(out.targetPoints, out.framePoints, cv::RANSAC, 3.0, inlier, 500, 0.995);
  if (h.empty()) return out;
  std::vector<cv::Point2f> framePoints, targetPoints;
  for (std::size_t i = 0; i < inlier.size(); ++i) {
    if (!inlier[i]) continue;
    framePoints.push_back(out.framePoints[i]);
    targetPoints.push_back(out.targetPoints[i]);
  }
  const double span = spanOf(targetPoints, model);
  if (framePoints.size() < 8 || framePoints.size() < inlier.size() / 2 || span < kMinSpan) return out;
  // Points on part of the target only would swing its perspective: they keep the moved
  // pose of last frame instead.
  if (span >= 2 * kMinSpan) out.homography = cv::Matx33d(h);
  out.framePoints = std::move(framePoints);
  out.targetPoints = std::move(targetPoints);
  out.holds = true;
  return out;
}

Measurement ImageTracker::Impl::measure(const Track& t, const TargetModel& model) {
  Measurement m;
  Flow flowed;
  if (t.phase != Phase::Lost) flowed = flow(t, model);
  const bool haveFlow = flowed.seeds;
  const cv::Matx33d seed = haveFlow || flowed.nudges ? flowed.homography : t.homography;
  const Quad seedQuad = mapQuad(seed, model.corners());
  if (plausibleQuad(seedQuad, frameSize, 0.0) && shareInFrame(seedQuad, frameSize) > 0.05) {
    const int fineLevel = levelFor(model, seed), coarseLevel = levelFor(model, seed, 2);
    Alignment fine, coarse;
    if (haveFlow) {
      fine = alignToTarget(gray, model, seed, fineLevel, align);
      if (coarseLevel != fineLevel && !sharp(fine, model))
        coarse = alignToTarget(gray, model, fine.fitted ? fine.homography : seed, coarseLevel, align);
    } else {
      // The seed is last frame's pose, perhaps many pixels off: coarse levels, whose
      // patches reach further, bring it closer step by step, and the fine level refines.
      // A step that finds too little (a mostly covered target keeps few coarse patches in
      // view) leaves the seed as it was.
      cv::Matx33d start = seed;
      for (int coarser : {4, 2}) {
        const int level = levelFor(model, start, coarser);
        if (level == levelFor(model, start, coarser - 2)) continue;
        Alignment step = alignToTarget(gray, model, start, level, align);
        if (step.fitted && step.inliers >= 6) {
          start = step.homography;
          coarse = std::move(step);
        }
      }
      fine = alignToTarget(gray, model, start, levelFor(model, start), align);
    }
    Alignment& a = finerUnlessBlurred(fine, coarse, model);
    const int quality = rank(a, model);
    const Quad q = mapQuad(a.homography, model.corners());
    if (quality > 0 && plausibleQuad(q, frameSize, 0.0) && closeTo(q, seedQuad, 0.25 * quadSize(seedQuad) + 10)) {
      m.quality = quality == 2 ? Quality::Good : Quality::Weak;
      const bool wellSpread = a.inliers >= 12 && spanOf(a.targetPoints, model) >= 2 * kMinSpan;
      m.homography = wellSpread ? a.homography : correctSeed(seed, a);
      m.inliers = a.inliers;
      m.framePoints = std::move(a.framePoints);
      m.targetPoints = std::move(a.targetPoints);
      return m;
    }
  }
  if (flowed.holds) {
    m.quality = Quality::FlowOnly;
    m.homography = flowed.homography;
    m.inliers = static_cast<int>(flowed.framePoints.size());
    m.framePoints = std::move(flowed.framePoints);
    m.targetPoints = std::move(flowed.targetPoints);
  }
  return m;
}

void ImageTracker::Impl::update(Track& t, Measurement m) {
  const bool seen = m.quality == Quality::Good || m.quality == Quality::Weak ||
                    (m.quality == Quality::FlowOnly && t.phase == Phase::Following &&
                     t.flowOnlyFrames < settings.maxFlowOnlyFrames);
  switch (t.phase) {
    case Phase::Idle: return;
    case Phase::Confirming:
      if (m.quality != Quality::Good) {
        t.phase = Phase::Idle;
        t.flowFrame.clear();
        return;
      }
      if (++t.confirmations >= settings.framesToConfirm) {
        t.phase = Phase::Following;
        t.filter.reset();
      }
      break;
    case Phase::Following:
      if (!seen) {
        t.phase = Phase::Lost;
        t.lostFrames = 1;
        t.flowFrame.clear();
        t.quality = Quality::None;
        t.inliers = 0;
        return;
      }
      break;
    case Phase::Lost:
      if (m.quality != Quality::Good && m.quality != Quality::Weak) {
        if (++t.lostFrames > settings.maxExtendedFrames) {
          t.phase = Phase::Idle;
          t.pose.reset();
        }
        return;
      }
      // Found again where it was left: the pose may have moved while it was hidden.
      t.phase = Phase::Following;
      t.filter.reset();
      break;
  }
  t.flowOnlyFrames = m.quality == Quality::FlowOnly ? t.flowOnlyFrames + 1 : 0;
  t.quality = m.quality;
  t.homography = m.homography;
  t.inliers = m.inliers;
  t.flowFrame = std::move(m.framePoints);
  t.flowTarget = std::move(m.targetPoints);
  keepEvenly(t.flowFrame, t.flowTarget, kFlowPoints);
}

bool ImageTracker::Impl::verify(const TargetModel& model, const cv::Matx33d& h, Alignment& out) {
  // The target's own patches, found where the homography puts them, confirm it; a
  // coarse pass first, since matched corners place the target only to a few pixels.
  Alignment coarse = alignToTarget(gray, model, h, levelFor(model, h, 1), align);
  if (!coarse.fitted) return false;
  Alignment fine = alignToTarget(gray, model, coarse.homography, levelFor(model, coarse.homography), align);
  Alignment coarser;
  if (!sharp(fine, model))
    coarser = alignToTarget(gray, model, fine.fitted ? fine.homography : coarse.homography,
                            levelFor(model, coarse.homography, 2), align);
  // A level coarser than the fine one confirms the target only if enough patches agree.
  if (!good(fine, model) && coarser.inliers < 12) return false;
  out = std::move(finerUnlessBlurred(fine, coarser, model));
  if (!good(out, model)) return false;
  const Quad q = mapQuad(out.homography, model.corners());
  return plausibleQuad(q, frameSize, settings.minTargetAreaFraction) &&
         closeTo(q, mapQuad(h, model.corners()), 0.25 * quadSize(q) + 10);
}

void ImageTracker::Impl::detect() {
  int active = 0;
  for (const Track& t : tracks) active += t.phase == Phase::Confirming || t.phase == Phase::Following;
  if (active >= settings.maxSimultaneousTargets || active >= static_cast<int>(targets.size())) return;
  if (active > 0 && settings.detectionInterval > 1 && frameIndex % settings.detectionInterval != 0) return;
  stats.detectionRan = true;

  const double d = std::min(1.0, std::sqrt(kDetectionMaxPixels / static_cast<double>(gray.total())));
  cv::Mat image = gray;
  if (d < 1.0)
    cv::resize(gray, image, cv::Size(static_cast<int>(std::lround(gray.cols * d)), static_cast<int>(std::lround(gray.rows * d))),
               0, 0, cv::INTER_AREA);
  std::vector<char> skip(targets.size(), 0);
  cv::Mat mask;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    if (t.phase != Phase::Confirming && t.phase != Phase::Following) continue;
    skip[i] = 1;
    if (mask.empty()) mask = cv::Mat(image.size(), CV_8U, cv::Scalar(255));
    // The region a target already covers is not searched again, so its corners neither
    // cost time nor pull matches away from the others.
    const Quad q = mapQuad(t.homography, targets[i].corners());
    std::vector<cv::Point> poly;
    for (const cv::Point2f& p : q) poly.emplace_back(cvRound((p.x + 0.5) * d - 0.5), cvRound((p.y + 0.5) * d - 0.5));
    cv::fillConvexPoly(mask, poly, cv::Scalar(0));
    cv::polylines(mask, poly, true, cv::Scalar(0), 9);
  }

  FeatureOptions options;
  options.maxFeatures = settings.detectionFeatures;
  frameFeatures.clear();
  extractor.extract(image, mask, options, frameFeatures);
  stats.frameFeatures = static_cast<int>(frameFeatures.size());
  if (frameFeatures.size() < static_cast<std::size_t>(kMinMatches)) return;
  index.match(frameFeatures.descriptors, skip, MatchOptions{}, matches);

  std::vector<std::vector<int>> byTarget(targets.size());
  for (std::size_t i = 0; i < matches.size(); ++i) byTarget[index.entry(matches[i].entry).target].push_back(static_cast<int>(i));
  std::vector<int> order;
  for (std::size_t i = 0; i < byTarget.size(); ++i)
    if (byTarget[i].size() >= static_cast<std::size_t>(kMinMatches)) order.push_back(static_cast<int>(i));
  std::sort(order.begin(), order.end(), [&](int a, int b) { return byTarget[a].size() > byTarget[b].size(); });

  const float back = static_cast<float>(1.0 / d);
  int tries = 0;
  for (int id : order) {
    if (active >= settings.maxSimultaneousTargets || tries >= kMaxCandidatesPerFrame) break;
    ++tries;
    ++stats.candidates;
    std::vector<cv::Point2f> from, to;
    for (int mi : byTarget[static_cast<std::size_t>(id)]) {
      const IndexMatch& m = matches[static_cast<std::size_t>(mi)];
      const IndexEntry& e = index.entry(m.entry);
      from.emplace_back(e.x, e.y);
      const cv::Point2f& p = frameFeatures.points[static_cast<std::size_t>(m.query)];
      to.emplace_back((p.x + 0.5f) * back - 0.5f, (p.y + 0.5f) * back - 0.5f);
    }
    std::vector<unsigned char> inlier;
    const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0 * back, inlier, 2000, 0.995);
    if (h.empty()) continue;
    const int inliers = std::accumulate(inlier.begin(), inlier.end(), 0);
    if (inliers < kMinMatchInliers) continue;
    const TargetModel& model = targets[static_cast<std::size_t>(id)];
    const cv::Matx33d hm(h);
    if (!plausibleQuad(mapQuad(hm, model.corners()), frameSize, settings.minTargetAreaFraction)) continue;
    Alignment a;
    if (!verify(model, hm, a)) continue;

    Track& t = tracks[static_cast<std::size_t>(id)];
    const bool wasLost = t.phase == Phase::Lost;
    t.homography = a.homography;
    t.quality = Quality::Good;
    t.inliers = a.inliers;
    t.flowOnlyFrames = 0;
    t.lostFrames = 0;
    t.flowFrame = std::move(a.framePoints);
    t.flowTarget = std::move(a.targetPoints);
    keepEvenly(t.flowFrame, t.flowTarget, kFlowPoints);
    t.filter.reset();
    // A target lost a moment ago was confirmed already; a new one must prove itself.
    if (wasLost || settings.framesToConfirm <= 1) {
      t.phase = Phase::Following;
    } else {
      t.phase = Phase::Confirming;
      t.confirmations = 1;
    }
    ++stats.found;
    ++active;
  }
}

void ImageTracker::Impl::report(int id, const CameraIntrinsics& k, double seconds) {
  Track& t = tracks[static_cast<std::size_t>(id)];
  TargetReport& r = reports[static_cast<std::size_t>(id)];
  r.inliers = 0;
  switch (t.phase) {
    case Phase::Idle:
    case Phase::Confirming:
      r.status = TrackingStatus::NoPose;
      r.pose.reset();
      t.pose.reset();
      return;
    case Phase::Lost:
      r.status = t.pose ? TrackingStatus::Extended : TrackingStatus::NoPose;
      r.pose = t.pose;
      return;
    case Phase::Following: break;
  }
  const TargetModel& model = targets[static_cast<std::size_t>(id)];
  const Quad measured = mapQuad(t.homography, model.corners());
  std::vector<double> values(8);
  for (std::size_t i = 0; i < 4; ++i) {
    values[2 * i] = measured[i].x;
    values[2 * i + 1] = measured[i].y;
  }
  if (settings.smoothing) values = t.filter.filter(values, seconds);
  Quad smoothed;
  for (std::size_t i = 0; i < 4; ++i)
    smoothed[i] = cv::Point2f(static_cast<float>(values[2 * i]), static_cast<float>(values[2 * i + 1]));
  cv::Vec3d rvec, tvec;
  if (!poseFromCorners(smoothed, model.printedWidth, model.printedHeight, k, rvec, tvec)) {
    // A pose the camera cannot have: treat the frame as one in which the target was lost.
    t.phase = t.pose ? Phase::Lost : Phase::Idle;
    t.lostFrames = 1;
    t.flowFrame.clear();
    r.status = t.pose ? TrackingStatus::Extended : TrackingStatus::NoPose;
    r.pose = t.pose;
    return;
  }
  TargetPose pose;
  pose.rotation = Vec3(static_cast<float>(rvec[0]), static_cast<float>(rvec[1]), static_cast<float>(rvec[2]));
  pose.translation = Vec3(static_cast<float>(tvec[0]), static_cast<float>(tvec[1]), static_cast<float>(tvec[2]));
  for (std::size_t i = 0; i < 4; ++i) {
    pose.corners[i] = Vec2(smoothed[i].x, smoothed[i].y);
    pose.measuredCorners[i] = Vec2(measured[i].x, measured[i].y);
  }
  t.pose = pose;
  r.pose = pose;
  r.status = t.quality == Quality::Good ? TrackingStatus::Tracked : TrackingStatus::Limited;
  r.inliers = t.inliers;
}

void ImageTracker::Impl::process(const Picture& frame, const CameraIntrinsics& intrinsics, double seconds) {
  stats = {};
  if (!frame.valid()) {
    // Nothing to see: everything followed is lost for this frame.
    for (Track& t : tracks) update(t, Measurement{});
    for (int i = 0; i < static_cast<int>(tracks.size()); ++i) report(i, intrinsics, seconds);
    ++frameIndex;
    return;
  }
  gray = cvpic::grayOf(frame);
  if (gray.size() != frameSize) {
    forgetFollowing();
    frameSize = gray.size();
    // Flow runs on a small copy of the frame: it only has to bring each target within
    // reach of its re-anchoring, which works at full resolution.
    flowScale = 1.0;
    while (std::max(frameSize.width, frameSize.height) * flowScale > 400) flowScale *= 0.5;
  }
  const CameraIntrinsics k = intrinsics.valid() ? intrinsics : CameraIntrinsics::fromFieldOfView(gray.cols, gray.rows);

  cv::Mat small = gray;
  if (flowScale < 1.0)
    cv::resize(gray, small, cv::Size(static_cast<int>(std::lround(gray.cols * flowScale)),
                                     static_cast<int>(std::lround(gray.rows * flowScale))),
               0, 0, cv::INTER_AREA);
  pyramid.clear();
  cv::buildOpticalFlowPyramid(small, pyramid, kFlowWindow, kFlowLevels, true);

  for (std::size_t i = 0; i < tracks.size(); ++i) {
    Track& t = tracks[i];
    if (t.phase == Phase::Idle) continue;
    stats.followed += t.phase != Phase::Lost;
    update(t, measure(t, targets[i]));
  }
  if (!targets.empty()) detect();
  for (int i = 0; i < static_cast<int>(tracks.size()); ++i) report(i, k, seconds);
  previousPyramid.swap(pyramid);
  ++frameIndex;
}

ImageTracker::ImageTracker(TrackerSettings settings) : impl_(std::make_unique<Impl>(settings)) {}
ImageTracker::~ImageTracker() = default;
ImageTracker::ImageTracker(ImageTracker&&) noexcept = default;
ImageTracker& ImageTracker::operator=(ImageTracker&&) noexcept = default;

Result<int> ImageTracker::addTarget(const Picture& picture, float printedWidth, std::string name) {
  if (!picture.valid()) return Error{"image target '" + name + "' has no picture"};
  return impl_->add(cvpic::grayOf(picture), printedWidth, std::move(name));
}

Result<int> ImageTracker::addTargetFromFile(const std::string& path, float printedWidth, std::string name) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return Error{"image target '" + name + "': no picture file at '" + path + "'"};
  const cv::Mat gray = cv::imread(path, cv::IMREAD_GRAYSCALE);
  if (gray.empty()) return Error{"image target '" + name + "': '" + path + "' is not a PNG or JPEG picture"};
  return impl_->add(gray, printedWidth, std::move(name));
}

void ImageTracker::prepare() { impl_->index.prepare(); }

int ImageTracker::targetCount() const { return static_cast<int>(impl_->targets.size()); }
const std::string& ImageTracker::targetName(int id) const { return impl_->targets.at(static_cast<std::size_t>(id)).name; }
float ImageTracker::printedWidth(int id) const { return impl_->targets.at(static_cast<std::size_t>(id)).printedWidth; }
float ImageTracker::printedHeight(int id) const { return impl_->targets.at(static_cast<std::size_t>(id)).printedHeight; }
std::size_t ImageTracker::targetBytes(int id) const {
  return impl_->targets.at(static_cast<std::size_t>(id)).bytes(impl_->index.bytesPerEntry());
}

std::size_t ImageTracker::memoryBytes() const {
  std::size_t b = impl_->index.fixedBytes();
  for (int i = 0; i < targetCount(); ++i) b += targetBytes(i);
  return b;
}

const std::vector<TargetReport>& ImageTracker::processFrame(const Picture& frame, const CameraIntrinsics& intrinsics) {
  impl_->process(frame, intrinsics, static_cast<double>(impl_->frameIndex) / impl_->settings.nominalFrameRate);
  return impl_->reports;
}

const std::vector<TargetReport>& ImageTracker::processFrame(const Picture& frame, const CameraIntrinsics& intrinsics,
                                                            double timestampSeconds) {
  impl_->process(frame, intrinsics, timestampSeconds);
  return impl_->reports;
}

const std::vector<TargetReport>& ImageTracker::reports() const { return impl_->reports; }
const FrameStats& ImageTracker::lastFrameStats() const { return impl_->stats; }
void ImageTracker::reset() {
  impl_->forgetFollowing();
  impl_->frameSize = {};
}
const TrackerSettings& ImageTracker::settings() const { return impl_->settings; }

}  // namespace qm
