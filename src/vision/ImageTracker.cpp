#include "vision/ImageTracker.h"

#include "vision/detail/Appearance.h"
#include "vision/detail/DescriptorIndex.h"
#include "vision/detail/Features.h"
#include "vision/detail/Geometry.h"
#include "vision/OpenCvPicture.h"
#include "vision/detail/PatchAlignment.h"
#include "vision/detail/QuadMotion.h"
#include "vision/detail/TargetModel.h"
#include "vision/detail/TargetRegistry.h"
#include "vision/detail/TurnConsistency.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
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
  bool tracked = false;  // reported Tracked in the last frame
  // A spell of frames that failed to measure a Tracked target, held on predicted poses.
  bool held = false;
  double spellStart = 0;
  int spellFrames = 0;
  std::optional<TargetPose> measuredPose;  // the last pose of a measured frame
  QuadMotion motion;                       // of the measured corners
};

// Below this the frame under a held target's predicted corners is not its picture, however
// blurred: a cut, a cover or a bare wall (Appearance.h).
constexpr double kMinLook = 0.4;

constexpr int kFlowLevels = 3;
const cv::Size kFlowWindow(15, 15);
constexpr int kFlowPoints = 64;
// Detection looks at no more pixels than a 640 by 480 frame has: corners of larger frames
// cost more without finding more.
constexpr double kDetectionMaxPixels = 640.0 * 480.0;
constexpr int kMinMatches = 8;
constexpr int kMinMatchInliers = 8;
constexpr int kMaxCandidatesPerFrame = 6;
// Targets with a few agreeing matches, too few to fit, that a frame looks at again more
// closely (see lookCloser); at least this many matches; corners sought around them.
constexpr int kCloserLooks = 2;
constexpr int kCloserMinMatches = 4;
constexpr int kCloserFeatures = 200;
// Frames since the last search that make the next frame search whatever the interval: a
// tracker that starts afresh searches its first frame.
constexpr int kSearchNow = 1 << 20;
// Matches on one target may disagree on its turn by this much (of 256 steps, about 70
// degrees): perspective bends the orientation of a corner of a picture tilted by 70
// degrees by up to 30 degrees either way.
constexpr int kTurnWindow = 50;
constexpr int kRansacIterations = 200;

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
  TargetRegistry registry;
  // By id; a free id keeps an empty model, an idle track and a report of no pose.
  std::vector<TargetModel> targets;
  std::vector<Track> tracks;
  std::vector<TargetReport> slotReports;
  std::vector<TargetReport> reports;  // of the registered ids only, in id order
  FrameStats stats;

  cv::Mat gray;
  FrameLevels looks;  // of gray, for the look at held targets
  cv::Size frameSize;
  double flowScale = 1;
  std::vector<cv::Mat> previousPyramid, pyramid;
  long long frameIndex = 0;
  int framesSinceSearch = kSearchNow;
  FeatureSet frameFeatures;
  std::vector<IndexMatch> matches;
  std::vector<std::uint8_t> turns;

  double now = 0;  // the frame's time
  bool blankFrame = false;
  explicit Impl(TrackerSettings s) : settings(s) {
    settings.holdSeconds = std::clamp(settings.holdSeconds, 0.0, 0.25);
    registration.maxSide = settings.targetSide;
    registration.maxFeaturesPerLevel = settings.targetFeatures;
  }

  Result<int> add(const cv::Mat& gray, float printedWidth, std::string name);
  bool remove(int id);
  void clearTrack(int id);
  void gatherReports();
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
  void update(Track& t, const TargetModel& model, Measurement m);
  bool holdThrough(Track& t, const TargetModel& model, const Measurement& m);
  void failSpell(Track& t);
  void endSpellsWhenAnotherIsFound();
  void detect();
  void keepAgreeingTurns(std::vector<int>& own);
  void lookCloser(const cv::Mat& image, std::vector<std::vector<int>>& byTarget, std::vector<int>& order, int most);
  bool verify(const TargetModel& model, const cv::Matx33d& h, Alignment& out);
  void report(int id, const CameraIntrinsics& k, double seconds);
};

Result<int> ImageTracker::Impl::add(const cv::Mat& g, float printedWidth, std::string name) {
  if (!(printedWidth > 0) || !std::isfinite(printedWidth))
    return Error{"image target '" + name + "' needs a printed width above zero"};
  const PictureKey key = pictureKeyOf(g);
  if (const std::optional<int> same = registry.find(key)) {
    registry.share(*same);
    return *same;
  }
  if (registry.count() >= 0xffff) return Error{"too many image targets"};
  FeatureSet features;
  Result<TargetModel> model = buildTargetModel(g, printedWidth, std::move(name), registration, extractor, features);
  if (!model) return Error{model.error()};
  const int id = registry.claim(key);
  const auto slot = static_cast<std::size_t>(id);
  if (slot == targets.size()) {
    targets.emplace_back();
    tracks.emplace_back();
    slotReports.emplace_back();
  }
  index.add(id, features.descriptors, features.points, features.angles);
  targets[slot] = std::move(model).value();
  clearTrack(id);
  gatherReports();
  return id;
}

bool ImageTracker::Impl::remove(int id) {
  if (!registry.registered(id)) return false;
  if (!registry.release(id)) return true;  // another registration still uses the picture
  index.remove(id);
  targets[static_cast<std::size_t>(id)] = TargetModel{};
  clearTrack(id);
  gatherReports();
  return true;
}

void ImageTracker::Impl::clearTrack(int id) {
  Track& t = tracks[static_cast<std::size_t>(id)];
  t = Track{};
  t.filter = OneEuroFilter(settings.smoothingFilter);
  slotReports[static_cast<std::size_t>(id)] = {id, TrackingStatus::NoPose, std::nullopt, 0};
}

void ImageTracker::Impl::gatherReports() {
  reports.clear();
  for (const TargetReport& r : slotReports)
    if (registry.registered(r.id)) reports.push_back(r);
}

void ImageTracker::Impl::forgetFollowing() {
  for (int id = 0; id < static_cast<int>(tracks.size()); ++id) clearTrack(id);
  gatherReports();
  previousPyramid.clear();
  pyramid.clear();
  framesSinceSearch = kSearchNow;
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

// A Tracked target that a frame fails to measure well is, more often than not, still in
// view behind a moment of blur: dropping it would restart its content. It is held Tracked
// on the pose its motion predicts, and the spell is judged when the frames measure it
// again. True when the frame was handled here.
bool ImageTracker::Impl::holdThrough(Track& t, const TargetModel& model, const Measurement& m) {
  const bool good = m.quality == Quality::Good;
  if (blankFrame) {
    // The camera gave nothing: no frame to hold a target in.
    if (!t.held) return false;
    failSpell(t);
    return true;
  }
  if (!t.held) {
    if (good || !t.tracked || settings.holdSeconds <= 0 || !t.motion.ready()) return false;
    t.held = true;
    t.spellStart = now;
    t.spellFrames = 0;
    t.measuredPose = t.pose;
  }
  ++t.spellFrames;
  const Quad predicted = t.motion.predict(now);
  if (good) {
    t.held = false;
    // Found again where the motion said: the held poses were right, and the target goes
    // on as if never dropped. Anywhere else, they were wrong, and so was the Tracked.
    const Quad q = mapQuad(m.homography, model.corners());
    if (closeTo(q, predicted, 0.08 * quadSize(predicted) + 4)) return false;
    failSpell(t);
    return true;
  }
  const bool inFrame = std::all_of(predicted.begin(), predicted.end(), [&](const cv::Point2f& p) {
    return p.x >= 0 && p.y >= 0 && p.x <= frameSize.width - 1 && p.y <= frameSize.height - 1;
  });
  // A little slack on the spell's length: frame times are sums of float steps.
  if (now - t.spellStart > settings.holdSeconds + 1e-4 || !inFrame) {
    t.held = false;
    // What the frames measured stands: a weak hold goes on as Limited, nothing as lost.
    if (m.quality != Quality::None) return false;
    failSpell(t);
    return true;
  }
  // Blur cannot be told from a marker that has gone by what the patches measure: both
  // measure nothing. The picture itself can: blurred, it is still there.
  const std::array<cv::Point2f, 4> from = model.corners();
  const cv::Matx33d prediction(cv::getPerspectiveTransform(from.data(), predicted.data()));
  const double look = lookAt(looks, model.thumbnail, model.size, prediction);
  if (look < kMinLook) {
    failSpell(t);
    return true;
  }
  // A weak measurement that agrees with the motion is a measurement still: the target is
  // followed as it measures, and only its status is held. One that does not is most often
  // pulled off by the smear of the blur, and flow alone follows the smear too. The smear
  // also holds a measurement back where the last frame had the target: to agree, it must
  // have gone most of the way the motion went since.
  const Quad last = mapQuad(t.homography, model.corners());
  double moved = 0;
  for (std::size_t i = 0; i < 4; ++i)
    moved = std::max(moved, static_cast<double>(std::hypot(predicted[i].x - last[i].x, predicted[i].y - last[i].y)));
  if (m.quality == Quality::Weak &&
      closeTo(mapQuad(m.homography, model.corners()), predicted, std::min(0.02 * quadSize(predicted), 0.4 * moved) + 2))
    return false;
  t.homography = prediction;
  // The blurred frame's points would carry the blur's smear into the next one: the next
  // frame aligns from the prediction instead.
  t.flowFrame.clear();
  t.flowTarget.clear();
  t.inliers = 0;
  return true;
}

// The status drops as if the frames since the spell began had been reported as they
// measured: lost from then on, with the last measured pose.
void ImageTracker::Impl::failSpell(Track& t) {
  t.held = false;
  t.phase = Phase::Lost;
  t.lostFrames = t.spellFrames;
  t.pose = t.measuredPose;
  t.flowFrame.clear();
  t.quality = Quality::None;
  t.inliers = 0;
  if (t.lostFrames > settings.maxExtendedFrames || !t.pose) {
    t.phase = Phase::Idle;
    t.pose.reset();
  }
}

// Blur takes the whole frame: a frame in which some target is newly found is sharp, and a
// target held meanwhile is not blurred but gone. Dropping it in that very frame also
// keeps its lost from coming after the other's found.
void ImageTracker::Impl::endSpellsWhenAnotherIsFound() {
  const bool found = std::any_of(tracks.begin(), tracks.end(), [](const Track& t) {
    return t.phase == Phase::Following && !t.held && !t.tracked && t.quality == Quality::Good;
  });
  if (!found) return;
  for (Track& t : tracks)
    if (t.held) failSpell(t);
}

void ImageTracker::Impl::update(Track& t, const TargetModel& model, Measurement m) {
  if (t.phase == Phase::Following && holdThrough(t, model, m)) return;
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
        t.motion.clear();
      }
      break;
    case Phase::Following:
      if (!seen && t.held) {
        failSpell(t);
        return;
      }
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
      t.motion.clear();
      break;
  }
  t.flowOnlyFrames = m.quality == Quality::FlowOnly ? t.flowOnlyFrames + 1 : 0;
  t.quality = m.quality;
  t.homography = m.homography;
  t.inliers = m.inliers;
  t.flowFrame = std::move(m.framePoints);
  t.flowTarget = std::move(m.targetPoints);
  keepEvenly(t.flowFrame, t.flowTarget, kFlowPoints);
  if (m.quality == Quality::Good || m.quality == Quality::Weak)
    t.motion.measured(mapQuad(t.homography, model.corners()), now);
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

// A target with a few matches that agree, too few to fit, may be a small picture in the
// frame: the frame's corners are spread over the whole of it and few land on a small
// picture. Around those matches the frame is searched again, magnified, for that target
// alone.
// Keeps the matches (indices into matches) that agree on the target's turn.
void ImageTracker::Impl::keepAgreeingTurns(std::vector<int>& own) {
  turns.clear();
  for (int mi : own) {
    const IndexMatch& m = matches[static_cast<std::size_t>(mi)];
    turns.push_back(static_cast<std::uint8_t>(angleStep(frameFeatures.angles[static_cast<std::size_t>(m.query)]) -
                                              index.entry(m.entry).angle));
  }
  std::vector<int> agreeing;
  for (int k : agreeingTurns(turns, kTurnWindow)) agreeing.push_back(own[static_cast<std::size_t>(k)]);
  own.swap(agreeing);
}

void ImageTracker::Impl::lookCloser(const cv::Mat& image, std::vector<std::vector<int>>& byTarget, std::vector<int>& order,
                                    int most) {
  std::vector<int> promising;
  for (std::size_t i = 0; i < byTarget.size(); ++i) {
    const int n = static_cast<int>(byTarget[i].size());
    if (n >= kCloserMinMatches && n < kMinMatches) promising.push_back(static_cast<int>(i));
  }
  std::sort(promising.begin(), promising.end(), [&](int a, int b) { return byTarget[a].size() > byTarget[b].size(); });
  if (static_cast<int>(promising.size()) > most) promising.resize(static_cast<std::size_t>(most));
  for (int id : promising) {
    std::vector<cv::Point2f> seen;
    for (int mi : byTarget[static_cast<std::size_t>(id)]) seen.push_back(frameFeatures.points[static_cast<std::size_t>(matches[static_cast<std::size_t>(mi)].query)]);
    const cv::Rect box = cv::boundingRect(seen);
    const float side = static_cast<float>(std::max(box.width, box.height)) * 2.0f + 48.0f;
    // Matches spread over much of the frame are chance ones, not a small picture.
    if (side > 0.5f * static_cast<float>(std::max(image.cols, image.rows))) continue;
    const cv::Point2f c(box.x + box.width / 2.0f, box.y + box.height / 2.0f);
    const cv::Rect region = cv::Rect(cvRound(c.x - side / 2), cvRound(c.y - side / 2), cvRound(side), cvRound(side)) &
                            cv::Rect(0, 0, image.cols, image.rows);
    if (region.width < 48 || region.height < 48) continue;
    cv::Mat big;
    cv::resize(image(region), big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
    FeatureOptions o;
    o.maxFeatures = kCloserFeatures;
    o.levels = 2;
    o.rankedPerKept = 2;
    FeatureSet local;
    extractor.extract(big, cv::Mat(), o, local);
    if (local.size() < static_cast<std::size_t>(kMinMatches)) continue;
    const int offset = static_cast<int>(frameFeatures.size());
    for (std::size_t i = 0; i < local.size(); ++i) {
      frameFeatures.points.emplace_back((local.points[i].x + 0.5f) / 2.0f - 0.5f + region.x,
                                        (local.points[i].y + 0.5f) / 2.0f - 0.5f + region.y);
      frameFeatures.levels.push_back(-1);
      frameFeatures.angles.push_back(local.angles[i]);
    }
    frameFeatures.descriptors.push_back(local.descriptors);
    std::vector<char> others(targets.size(), 1);
    others[static_cast<std::size_t>(id)] = 0;
    std::vector<IndexMatch> found;
    index.match(local.descriptors, others, MatchOptions{}, found);
    std::vector<int>& own = byTarget[static_cast<std::size_t>(id)];
    for (IndexMatch m : found) {
      m.query += offset;
      own.push_back(static_cast<int>(matches.size()));
      matches.push_back(m);
    }
    keepAgreeingTurns(own);
    if (own.size() >= static_cast<std::size_t>(kMinMatches)) order.push_back(id);
  }
}

void ImageTracker::Impl::detect() {
  int active = 0;
  for (const Track& t : tracks) active += t.phase == Phase::Confirming || t.phase == Phase::Following;
  if (active >= settings.maxSimultaneousTargets || active >= registry.count()) return;
  // The search is spread over frames: it is the dearest work of a frame, and most frames a
  // viewer sees hold nothing new.
  const int interval = active > 0 ? settings.detectionInterval : settings.searchInterval;
  framesSinceSearch = std::min(framesSinceSearch + 1, kSearchNow);
  if (framesSinceSearch < interval) return;
  framesSinceSearch = 0;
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
  // A frame is searched once and thrown away: ranking fewer corners per kept one costs
  // less than the finer choice is worth there, unlike on a target that is registered once.
  options.rankedPerKept = 2;
  frameFeatures.clear();
  extractor.extract(image, mask, options, frameFeatures);
  stats.frameFeatures = static_cast<int>(frameFeatures.size());
  if (frameFeatures.size() < static_cast<std::size_t>(kMinMatches)) return;
  index.match(frameFeatures.descriptors, skip, MatchOptions{}, matches);

  std::vector<std::vector<int>> byTarget(targets.size());
  for (std::size_t i = 0; i < matches.size(); ++i) byTarget[index.entry(matches[i].entry).target].push_back(static_cast<int>(i));
  std::vector<int> order;
  for (std::size_t i = 0; i < byTarget.size(); ++i) {
    std::vector<int>& own = byTarget[i];
    if (own.size() < static_cast<std::size_t>(kMinMatches)) continue;
    // A textured scene gives every target a few dozen chance matches: those that do not
    // agree on the target's turn go before RANSAC sees them, and with them most targets
    // that are not there at all.
    keepAgreeingTurns(own);
    if (own.size() >= static_cast<std::size_t>(kMinMatches)) order.push_back(static_cast<int>(i));
  }
  lookCloser(image, byTarget, order, kCloserLooks);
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
    // What is left after the turn check is mostly the target's own matches when it is
    // there, so a few hundred iterations find it; a candidate that is not there is turned
    // down at a tenth of the cost of the two thousand the full set of matches needed.
    const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0 * back, inlier, kRansacIterations, 0.995);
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
    t.motion.clear();
    t.motion.measured(mapQuad(t.homography, model.corners()), now);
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
  TargetReport& r = slotReports[static_cast<std::size_t>(id)];
  r.inliers = 0;
  t.tracked = false;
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
    if (t.held) {
      failSpell(t);
    } else {
      t.phase = t.pose ? Phase::Lost : Phase::Idle;
      t.lostFrames = 1;
      t.flowFrame.clear();
    }
    r.status = t.phase == Phase::Lost && t.pose ? TrackingStatus::Extended : TrackingStatus::NoPose;
    r.pose = r.status == TrackingStatus::Extended ? t.pose : std::nullopt;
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
  r.status = t.quality == Quality::Good || t.held ? TrackingStatus::Tracked : TrackingStatus::Limited;
  r.inliers = t.inliers;
  t.tracked = r.status == TrackingStatus::Tracked;
}

void ImageTracker::Impl::process(const Picture& frame, const CameraIntrinsics& intrinsics, double seconds) {
  stats = {};
  now = seconds;
  blankFrame = !frame.valid();
  if (blankFrame) {
    // Nothing to see: everything followed is lost for this frame.
    for (std::size_t i = 0; i < tracks.size(); ++i) update(tracks[i], targets[i], Measurement{});
    for (int i = 0; i < static_cast<int>(tracks.size()); ++i) report(i, intrinsics, seconds);
    gatherReports();
    ++frameIndex;
    return;
  }
  gray = cvpic::grayOf(frame);
  looks.reset(gray);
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
    update(t, targets[i], measure(t, targets[i]));
  }
  if (registry.count() > 0) detect();
  endSpellsWhenAnotherIsFound();
  for (int i = 0; i < static_cast<int>(tracks.size()); ++i) report(i, k, seconds);
  gatherReports();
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

bool ImageTracker::removeTarget(int id) { return impl_->remove(id); }

void ImageTracker::prepare() { impl_->index.prepare(); }

int ImageTracker::targetCount() const { return impl_->registry.count(); }
bool ImageTracker::hasTarget(int id) const { return impl_->registry.registered(id); }
int ImageTracker::registrations(int id) const { return impl_->registry.registrations(id); }
const std::string& ImageTracker::targetName(int id) const { return impl_->targets.at(static_cast<std::size_t>(id)).name; }
float ImageTracker::printedWidth(int id) const { return impl_->targets.at(static_cast<std::size_t>(id)).printedWidth; }
float ImageTracker::printedHeight(int id) const { return impl_->targets.at(static_cast<std::size_t>(id)).printedHeight; }
std::size_t ImageTracker::targetBytes(int id) const {
  if (!hasTarget(id)) return 0;
  return impl_->targets.at(static_cast<std::size_t>(id)).bytes(impl_->index.bytesPerEntry());
}

std::size_t ImageTracker::memoryBytes() const {
  std::size_t b = impl_->index.fixedBytes();
  for (int i = 0; i < impl_->registry.idLimit(); ++i) b += targetBytes(i);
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
