// The image tracker on the synthetic camera: how reliably and how accurately it finds and
// follows markers under tilt, size, blur, noise and light; its statuses through
// occlusion and loss; several targets at once; many registered; and its pose convention.
#include "desktop/camera/StillsFolderSource.h"
#include "desktop/camera/VideoCaptureSource.h"
#include "desktop/media/OpenCvPictures.h"
#include "vision/ImageTracker.h"
#include "vision/OneEuroFilter.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>

namespace qm::test {
namespace {

// The frame size that lens(), keyAt() and scriptOf() share: a pose from keyAt() puts the marker
// where it is asked for only in a frame of this shape. Tests that render another size change the
// script after its markers are made.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Generated markers are reused across tests: making one costs more than using it.
const Picture& marker(std::uint64_t seed, int width = 480, int height = 360) {
  // The map lives as long as the test program, and std::map does not move its elements on
  // insertion, so a reference returned earlier stays valid while later calls add pictures. Tests
  // rely on this when they hold one marker by reference and ask for another.
  static std::map<std::tuple<std::uint64_t, int, int>, Picture> made;
  auto key = std::make_tuple(seed, width, height);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, makeMarkerPicture(seed, width, height)).first;
  return it->second;
}

// Height over width, so the default 480 by 360 marker gives 0.75. A printed height is the printed
// width times this.
float aspectOf(const Picture& p) { return static_cast<float>(p.height) / static_cast<float>(p.width); }

CameraIntrinsics lens() { return CameraIntrinsics::fromFieldOfView(kWidth, kHeight); }

// Turns a placement, given in shares of the frame and degrees, into the camera-space pose the
// synthetic camera renders. Visibility and occlusion keep their defaults; callers that hide or
// cover the marker change them on the returned key. The printed width given here must match the
// one on the marker and on the registered target.
MarkerKeyframe keyAt(int frame, const Placement& where, const Picture& picture, float printedWidth = 1.0f) {
  MarkerKeyframe k;
  k.frame = frame;
  k.pose = placeMarker(where, lens(), kWidth, kHeight, printedWidth, aspectOf(picture));
  return k;
}

// A marker that drifts a little from frame to frame, as a hand-held camera sees it.
SyntheticMarker driftingMarker(const Picture& picture, Placement where, int frames, int step = 6) {
  SyntheticMarker m;
  m.picture = picture;
  // The last key falls on or before the given frame count: 14 frames at the default step of 6 give
  // keys at 0, 6 and 12. What a test changes on these keys takes effect gradually between two of
  // them, so a change that must come within one frame needs a step of 1.
  for (int f = 0; f <= frames; f += step) {
    Placement p = where;
    // The centre swings by up to 0.02 of the width, 12.8 pixels, and 0.015 of the height, 7.2
    // pixels. Sine and cosine run at different rates, so the path does not retrace one line, and
    // at frame 0 the marker is already 7.2 pixels off its placement vertically.
    p.centre += Vec2(0.02f * std::sin(0.3f * f), 0.015f * std::cos(0.25f * f));
    p.rollDegrees += 3.0f * std::sin(0.2f * f);
    m.keyframes.push_back(keyAt(f, p, picture));
  }
  return m;
}

// The common base of the sequences: one imaging key at frame 0 with slight blur (0.5) and noise
// (1.5), gain 1 and offset 0, which holds to the end unless a test replaces it. The same seed
// gives the same sequence, so a test that needs another scene passes another seed.
SyntheticScript scriptOf(std::vector<SyntheticMarker> markers, int frames, std::uint64_t seed = 7) {
  SyntheticScript s;
  s.width = kWidth;
  s.height = kHeight;
  s.frameCount = frames;
  s.seed = seed;
  s.markers = std::move(markers);
  s.imaging = {{0, 0.5f, 1.5f, 1.0f, 0.0f}};
  return s;
}

// Takes the worst corner and not the mean, so a pose that swings one corner off cannot hide behind
// three good ones: distances 1, 1, 1 and 5 give 5, not 2. Corners are compared index by index, so
// an outline in the right place but turned by a quarter also counts as a large error.
float cornerError(const std::array<Vec2, 4>& a, const std::array<Vec2, 4>& b) {
  float worst = 0;
  for (std::size_t i = 0; i < 4; ++i) worst = std::max(worst, glm::length(a[i] - b[i]));
  return worst;
}

// The vector is taken by value because it is sorted here. Nothing measured gives a huge error, so
// an empty list fails the bound instead of passing it. With 14 values, p = 0.5 picks index 7 and p
// = 0.95 picks index 13, the largest; the min keeps p = 1 inside the vector.
float percentile(std::vector<float> v, double p) {
  if (v.empty()) return 1e9f;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Tells a pose measured on this frame from one carried over: Extended also has a pose, but it is
// the last one from before the target was lost to sight, so it must not count as seen or be
// compared with the truth.
bool seen(TrackingStatus s) { return s == TrackingStatus::Tracked || s == TrackingStatus::Limited; }

// Everything a sequence showed about one target.
struct TargetRun {
  // One entry per camera frame, so the index is the frame number; error is filled in step with it.
  std::vector<TrackingStatus> status;
  std::vector<float> error;  // worst corner error per frame with a pose seen this frame; -1 otherwise
  // The first frame reported Tracked. Limited does not set it, although such a frame has its error
  // recorded. It stays -1 when the target was not found.
  int firstPose = -1;
};

// Runs the camera to its end; targetOf[m] is the target id of marker m (-1: unregistered).
std::vector<TargetRun> runSequence(ImageTracker& tracker, SyntheticCamera& camera, const std::vector<int>& targetOf) {
  // The camera must come in unopened. EXPECT is used because the ASSERT macros return without a
  // value and so cannot stand in a function that returns one. The tracker is not reset: a target
  // followed before the call enters this sequence with that state.
  EXPECT_TRUE(camera.open().ok());
  std::vector<TargetRun> runs(targetOf.size());
  // Reading comes first in each round because truth() describes the frame read last. The loop ends
  // when the camera has no more frames.
  for (int f = 0; auto frame = camera.read(); ++f) {
    const std::vector<TargetReport>& reports = tracker.processFrame(*frame, camera.intrinsics());
    for (std::size_t m = 0; m < targetOf.size(); ++m) {
      if (targetOf[m] < 0) continue;
      // The target id serves as a position in the reports, which holds only while the registered
      // ids run from 0 without gaps. After a removal the list closes up: with targets 0 and 1 and
      // target 0 removed, position 0 reports id 1.
      const TargetReport& r = reports[static_cast<std::size_t>(targetOf[m])];
      runs[m].status.push_back(r.status);
      // Compares the measured corners and not the smoothed ones, so the lag of the filter does not
      // count as an error of the tracker. The -1 on unseen frames keeps the indices aligned with
      // status; callers must leave it out before taking percentiles, since it would pass an upper
      // bound.
      runs[m].error.push_back(seen(r.status) ? cornerError(r.pose->measuredCorners, camera.truth()[m].corners) : -1);
      if (r.status == TrackingStatus::Tracked && runs[m].firstPose < 0) runs[m].firstPose = f;
    }
  }
  return runs;
}

// --- Intrinsics and the filter ----------------------------------------------------------

TEST(CameraIntrinsics, fieldOfViewGivesTheFocalLengthAndACentredPrincipalPoint) {
  // Half the width over the tangent of half the angle: 320 / tan 30 degrees is about 554.3 pixels.
  const CameraIntrinsics k = CameraIntrinsics::fromFieldOfView(640, 480, 60);
  EXPECT_NEAR(k.fx, 320.0 / std::tan(30.0 * M_PI / 180.0), 1e-3);
  EXPECT_EQ(k.fx, k.fy);
  // Pixel coordinates refer to pixel centres, so the middle of columns 0 to 639 is 319.5 and not
  // 320.
  EXPECT_FLOAT_EQ(k.cx, 319.5f);
  EXPECT_FLOAT_EQ(k.cy, 239.5f);
  // Scaling has to respect the pixel centres: (319.5 + 0.5) / 2 - 0.5 = 159.5. Plainly halving the
  // value would give 159.75, a quarter of a pixel off. The focal length is a distance, so it
  // simply halves.
  const CameraIntrinsics half = k.scaled(0.5f, 0.5f);
  EXPECT_FLOAT_EQ(half.cx, 159.5f);
  EXPECT_NEAR(half.fx, k.fx / 2, 1e-4);
}

TEST(OneEuroFilter, passesTheFirstValuesAndSmoothsNoiseAtRest) {
  OneEuroFilter filter(OneEuroSettings{1.0, 0.02, 1.0});
  EXPECT_EQ(filter.filter({5.0, -2.0}, 0.0), (std::vector<double>{5.0, -2.0}));
  // Alternating +-1 around 5: the output stays much closer to 5 than the input does.
  double worst = 0;
  // Samples come at 30 a second, and the first second is left for the filter to settle before the
  // worst deviation counts. The second value stays at -2 throughout, which shows that the noise of
  // one channel does not leak into the other.
  for (int i = 1; i < 120; ++i) {
    const double noisy = 5.0 + (i % 2 ? 1.0 : -1.0);
    const std::vector<double>& out = filter.filter({noisy, -2.0}, i / 30.0);
    if (i > 30) worst = std::max(worst, std::abs(out[0] - 5.0));
    EXPECT_DOUBLE_EQ(out[1], -2.0);
  }
  EXPECT_LT(worst, 0.35);
}

TEST(OneEuroFilter, followsMotionWithALagThatShrinksWithSpeedGain) {
  // Feeds a ramp of 10 units per frame for two seconds and returns how far the output trails the
  // last input. By then the lag has settled, so the last sample speaks for the steady state.
  auto lagAfterRamp = [](double beta) {
    OneEuroFilter filter(OneEuroSettings{1.0, beta, 1.0});
    double lag = 0;
    for (int i = 0; i <= 60; ++i) lag = 300.0 * i / 30.0 - filter.filter({300.0 * i / 30.0}, i / 30.0)[0];
    return lag;  // at 300 units per second
  };
  // A One Euro filter raises its cutoff with speed. Without speed gain it stays at 1 Hz and trails
  // by about 300 / (2 pi) = 48 units; a gain of 0.05 gives 1 + 0.05 * 300 = 16 Hz and about 3
  // units.
  const double slow = lagAfterRamp(0.0), quick = lagAfterRamp(0.05);
  EXPECT_GT(slow, 20.0);
  EXPECT_LT(quick, slow / 4);
  // Some lag must remain: a filter that merely passed its input through would meet the bound above
  // as well.
  EXPECT_GT(quick, 0.0);
}

TEST(OneEuroFilter, restartsAfterResetOrWhenTimeStandsStill) {
  OneEuroFilter filter;
  (void)filter.filter({0.0}, 0.0);
  (void)filter.filter({0.0}, 1.0 / 30);
  // The time equals that of the call before, so there is no interval to derive a speed or a
  // smoothing factor from. The filter starts over and hands back the 10 unsmoothed, although it
  // stood at 0.
  EXPECT_DOUBLE_EQ(filter.filter({10.0}, 1.0 / 30)[0], 10.0);
  filter.reset();
  EXPECT_DOUBLE_EQ(filter.filter({-4.0}, 2.0)[0], -4.0);
}

// --- Registration -----------------------------------------------------------------------

Picture plainPicture(int w, int h, std::uint8_t v) {
  Picture p;
  p.width = w;
  p.height = h;
  p.channels = 3;
  p.pixels.assign(static_cast<std::size_t>(w) * h * 3, v);
  return p;
}

Picture gradientPicture() {
  // Brightness climbs from 0 on the left to 254 in the last column (399 * 255 / 400) and is the
  // same in every row. The picture has contrast but no corners, so contrast alone must not be
  // enough for registration.
  Picture p = plainPicture(400, 300, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c) p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 3 + c] = static_cast<std::uint8_t>(x * 255 / 400);
  return p;
}

Picture textureInOneCorner() {
  // The textured patch is 160 by 160 in a 600 by 600 picture, about 7% of the area. It has corners
  // enough, but they say little about where the far side of the picture lies, so the refusal has
  // to come from their coverage and not from their number.
  Picture p = plainPicture(600, 600, 128);
  const Picture& m = marker(3, 160, 160);
  for (int y = 0; y < 160; ++y)
    std::copy_n(m.pixels.begin() + static_cast<std::ptrdiff_t>(y) * 160 * 3, 160 * 3,
                p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * 600 * 3);
  return p;
}

// Expects three channels and copies them pixel by pixel, adding an opaque alpha of 255. The
// picture looks the same as its source, so registration must accept it just as well.
Picture withAlpha(const Picture& rgb) {
  Picture p;
  p.width = rgb.width;
  p.height = rgb.height;
  p.channels = 4;
  for (std::size_t i = 0; i < rgb.pixels.size(); i += 3) {
    p.pixels.insert(p.pixels.end(), rgb.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                    rgb.pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    p.pixels.push_back(255);
  }
  return p;
}

struct RegistrationCase {
  const char* name;
  // A function and not a picture, so that the picture is made when its own case runs and not while
  // the table of cases is built.
  std::function<Picture()> picture;
  float printedWidth;
  const char* error;  // a part of the error text, or nullptr when registration must succeed
};

class TrackerRegistration : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(TrackerRegistration, acceptsTexturedPicturesAndSaysWhyOthersAreRefused) {
  const RegistrationCase& c = GetParam();
  ImageTracker tracker;
  const Result<int> id = tracker.addTarget(c.picture(), c.printedWidth, "poster");
  // A null error text stands for a case that must be accepted; the name checks in both branches
  // tie the outcome to this picture, since a refusal has to say which target it is about.
  if (!c.error) {
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(*id, 0);
    EXPECT_EQ(tracker.targetName(0), "poster");
    EXPECT_EQ(tracker.targetCount(), 1);
    // Poses are in printed units: the height follows the picture's own proportions.
    EXPECT_FLOAT_EQ(tracker.printedHeight(0), c.printedWidth * aspectOf(c.picture()));
  } else {
    ASSERT_FALSE(id.ok());
    EXPECT_THAT(id.error(), ::testing::HasSubstr("poster"));
    EXPECT_THAT(id.error(), ::testing::HasSubstr(c.error));
    // A refused picture must leave nothing behind: the count stays 0, as if it had not been
    // offered.
    EXPECT_EQ(tracker.targetCount(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, TrackerRegistration,
    ::testing::Values(RegistrationCase{"generatedMarker", [] { return marker(1); }, 1.0f, nullptr},
                      RegistrationCase{"portraitMarker", [] { return marker(2, 300, 500); }, 0.2f, nullptr},
                      RegistrationCase{"largeMarker", [] { return marker(4, 1200, 900); }, 1.0f, nullptr},
                      RegistrationCase{"rgbaMarker", [] { return withAlpha(marker(1)); }, 1.0f, nullptr},
                      RegistrationCase{"plainGrey", [] { return plainPicture(400, 300, 128); }, 1.0f, "too little texture"},
                      RegistrationCase{"smoothGradient", gradientPicture, 1.0f, "too little texture"},
                      RegistrationCase{"textureInOneCorner", textureInOneCorner, 1.0f, "covers too little"},
                      RegistrationCase{"tinyPicture", [] { return marker(5, 30, 30); }, 1.0f, "too small"},
                      RegistrationCase{"noPicture", [] { return Picture{}; }, 1.0f, "no picture"},
                      RegistrationCase{"zeroPrintedWidth", [] { return marker(1); }, 0.0f, "printed width"},
                      RegistrationCase{"negativePrintedWidth", [] { return marker(1); }, -2.0f, "printed width"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Registering, sharing and removing --------------------------------------------------

// Frames in which the tracker reported the target Tracked, of a sequence that shows it.
int framesTracked(ImageTracker& tracker, const Picture& shown, int id, int frames = 12) {
  // The marker drifts around the default placement under a camera made anew for each call, while
  // the tracker carries its state on. After a call the target is therefore still followed, which
  // the tests of removal build on. Limited and Extended frames do not count, and the id must also
  // be the target's position in the reports.
  SyntheticCamera camera(scriptOf({driftingMarker(shown, Placement{}, frames)}, frames));
  const TargetRun run = runSequence(tracker, camera, {id})[0];
  return static_cast<int>(std::count(run.status.begin(), run.status.end(), TrackingStatus::Tracked));
}

TEST(TrackerRegistration, onePictureRegisteredTwiceIsOneTargetThatIsFoundAndStaysUntilBothAreRemoved) {
  const Picture& p = marker(11);
  ImageTracker tracker;
  const Result<int> a = tracker.addTarget(p, 1.0f, "a");
  const Result<int> b = tracker.addTarget(p, 1.0f, "b");
  ASSERT_TRUE(a.ok() && b.ok());
  // The pixels decide that it is the same target; the second name is dropped and only the count of
  // registrations grows, so each addTarget() needs its own removeTarget() before the target goes.
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(tracker.targetCount(), 1);
  EXPECT_EQ(tracker.registrations(*a), 2);
  EXPECT_EQ(tracker.targetName(*a), "a");
  // Two index entries of one picture would rival each other and neither would be found.
  EXPECT_GE(framesTracked(tracker, p, *a), 8);

  EXPECT_TRUE(tracker.removeTarget(*a));
  EXPECT_TRUE(tracker.hasTarget(*a));
  ASSERT_EQ(tracker.reports().size(), 1u);
  EXPECT_EQ(tracker.reports()[0].status, TrackingStatus::Tracked) << "one removal must not drop what is followed";
  EXPECT_TRUE(tracker.removeTarget(*b));
  EXPECT_FALSE(tracker.hasTarget(*a));
  EXPECT_EQ(tracker.targetCount(), 0);
  EXPECT_TRUE(tracker.reports().empty());
  // The registrations are used up, so one more removal reports false rather than counting below
  // zero.
  EXPECT_FALSE(tracker.removeTarget(*a));
  // With no targets left a frame is still accepted and gives an empty list, even with the removed
  // picture in view.
  SyntheticCamera camera(scriptOf({driftingMarker(p, Placement{}, 6)}, 6));
  ASSERT_TRUE(camera.open().ok());
  while (auto frame = camera.read()) EXPECT_TRUE(tracker.processFrame(*frame, camera.intrinsics()).empty());
}

TEST(TrackerRegistration, fiveReloadsOfTheSameTargetsKeepOneEntryEachAndTheMarkersAreStillFound) {
  const std::vector<Picture> pictures = {marker(21), marker(22), marker(23)};
  ImageTracker tracker;
  std::vector<int> ids;
  for (const Picture& p : pictures) ids.push_back(tracker.addTarget(p, 1.0f, "p").value());
  // Taken with the three targets registered once. Any index entry or patch data left behind by a
  // removal would make the figure grow over the five rounds, which the target count alone would
  // not show.
  const std::size_t bytes = tracker.memoryBytes();
  for (int reload = 0; reload < 5; ++reload) {
    // All three are removed before the first is added again, so all the ids are free at once, and
    // the test expects each picture to get back the id it had. Callers that kept an id across a
    // reload then still mean the same picture.
    for (int id : ids) ASSERT_TRUE(tracker.removeTarget(id));
    for (std::size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(tracker.addTarget(pictures[i], 1.0f, "p").value(), ids[i]);
  }
  EXPECT_EQ(tracker.targetCount(), 3);
  EXPECT_EQ(tracker.memoryBytes(), bytes);
  EXPECT_GE(framesTracked(tracker, pictures[1], ids[1]), 8);
}

TEST(TrackerRegistration, aFreedIdGoesToTheNextNewPictureWhichStartsUnfound) {
  ImageTracker tracker;
  const int a = tracker.addTarget(marker(11), 1.0f, "a").value();
  const int b = tracker.addTarget(marker(12), 1.0f, "b").value();
  ASSERT_GE(framesTracked(tracker, marker(11), a), 8);
  ASSERT_TRUE(tracker.removeTarget(a));
  // Only b is left, and it has moved to position 0 while it keeps its id of 1: after a removal a
  // report has to be told by its id and not by its position.
  ASSERT_EQ(tracker.reports().size(), 1u);
  EXPECT_EQ(tracker.reports()[0].id, b);
  EXPECT_EQ(tracker.addTarget(marker(13), 1.0f, "c").value(), a);
  EXPECT_EQ(tracker.targetName(a), "c");
  ASSERT_EQ(tracker.reports().size(), 2u);
  // The id was Tracked for marker(11) a moment ago. The picture that takes it over must not
  // inherit that status or its pose.
  EXPECT_EQ(tracker.reports()[0].status, TrackingStatus::NoPose);
}

TEST(TrackerRegistration, aPictureAndItsPngDecodedAreOnePictureWhileOnePixelMoreIsAnother) {
  // Marker files reach the tracker decoded, in whatever order of channels the decoder
  // gives: the same picture must still be the same target.
  const Picture& p = marker(11);
  const OpenCvPictures pictures;
  // PNG keeps the pixels exactly, so the decoded picture equals the one in memory. A lossy format
  // would not do here, because identity is judged by the pixels.
  const Result<Picture> decoded = pictures.decode(pictures.encodePng(p).value());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  Picture touched = p;
  // Flips the top bit of one byte in the middle, which changes one channel of one pixel by 128.
  // However alike the two pictures look, they must become separate targets.
  touched.pixels[touched.pixels.size() / 2] ^= 0x80;
  ImageTracker tracker;
  const int fromPng = tracker.addTarget(*decoded, 1.0f, "file").value();
  EXPECT_EQ(tracker.addTarget(p, 1.0f, "memory").value(), fromPng);
  EXPECT_NE(tracker.addTarget(touched, 1.0f, "touched").value(), fromPng);
  EXPECT_EQ(tracker.targetCount(), 2);
}

// --- Finding and following under conditions ----------------------------------------------

struct ConditionCase {
  const char* name;
  float area;
  float tilt;
  // Blur, noise, gain and offset go into a single imaging key at frame 0 and so hold for the whole
  // sequence.
  float blur;
  float noise;
  float gain;
  float offset;
  float medianBound;  // pixels, corner error
  float worstBound;   // pixels, 95th percentile
};

class TrackerConditions : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(TrackerConditions, findsTheMarkerQuicklyAndPlacesItsCornersAccurately) {
  const ConditionCase& c = GetParam();
  constexpr int kFrames = 14;
  Placement where;
  where.areaFraction = c.area;
  where.tiltDegrees = c.tilt;
  where.tiltAxisDegrees = 25;
  where.rollDegrees = 10;
  // The marker is drifting during all 14 frames, with keys at 0, 6 and 12, so the case measures
  // following under the condition and not only the first detection.
  SyntheticScript script = scriptOf({driftingMarker(marker(11), where, kFrames)}, kFrames);
  script.imaging = {{0, c.blur, c.noise, c.gain, c.offset}};
  SyntheticCamera camera(script);
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(marker(11), 1.0f, "m").ok());
  // A second registered target makes the index choose.
  ASSERT_TRUE(tracker.addTarget(marker(12), 1.0f, "other").ok());

  const TargetRun run = runSequence(tracker, camera, {0})[0];
  ASSERT_GE(run.firstPose, 0) << "never found";
  // Frame numbers start at 0, so the target has to be Tracked by the third frame.
  EXPECT_LE(run.firstPose, 2) << "found late";
  std::vector<float> errors;
  int held = 0;
  // Counts from the first Tracked frame on. Found at frame 1 of 14, the target must be seen on all
  // 13 frames from there; Limited is allowed, Extended or NoPose on any of them fails the test.
  for (std::size_t f = static_cast<std::size_t>(run.firstPose); f < run.status.size(); ++f) {
    held += seen(run.status[f]);
    if (run.error[f] >= 0) errors.push_back(run.error[f]);
  }
  EXPECT_EQ(held, static_cast<int>(run.status.size()) - run.firstPose) << "lost after it was found";
  EXPECT_LE(percentile(errors, 0.5), c.medianBound);
  // With at most 14 errors the 95th percentile is the largest one, so this bound limits the worst
  // frame of the sequence.
  EXPECT_LE(percentile(errors, 0.95), c.worstBound);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TrackerConditions,
    ::testing::Values(ConditionCase{"frontal", 0.25f, 0, 0.5f, 1.5f, 1.0f, 0, 0.5f, 1.5f},
                      ConditionCase{"tilt30", 0.25f, 30, 0.5f, 1.5f, 1.0f, 0, 0.5f, 1.5f},
                      ConditionCase{"tilt45", 0.25f, 45, 0.5f, 1.5f, 1.0f, 0, 0.5f, 1.5f},
                      ConditionCase{"tilt60", 0.25f, 60, 0.5f, 1.5f, 1.0f, 0, 1.0f, 2.5f},
                      ConditionCase{"tilt70", 0.35f, 70, 0.5f, 1.5f, 1.0f, 0, 1.5f, 3.0f},
                      ConditionCase{"area5", 0.05f, 10, 0.5f, 1.5f, 1.0f, 0, 0.5f, 1.5f},
                      ConditionCase{"area8tilt45", 0.08f, 45, 0.5f, 1.5f, 1.0f, 0, 0.8f, 2.0f},
                      ConditionCase{"area60", 0.60f, 15, 0.5f, 1.5f, 1.0f, 0, 0.8f, 2.0f},
                      ConditionCase{"blur1_5", 0.25f, 20, 1.5f, 1.5f, 1.0f, 0, 0.8f, 2.0f},
                      ConditionCase{"blur2_5", 0.25f, 20, 2.5f, 1.5f, 1.0f, 0, 1.5f, 3.0f},
                      ConditionCase{"noise8", 0.25f, 20, 0.5f, 8.0f, 1.0f, 0, 0.8f, 2.0f},
                      ConditionCase{"dim", 0.25f, 20, 0.5f, 1.5f, 0.45f, 0, 0.8f, 2.0f},
                      ConditionCase{"bright", 0.25f, 20, 0.5f, 1.5f, 1.3f, 40, 0.8f, 2.0f},
                      ConditionCase{"darkOffset", 0.25f, 20, 0.5f, 1.5f, 1.0f, -50, 0.8f, 2.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackerFollowing, keepsATargetThroughLightChangingWhileItIsFollowed) {
  constexpr int kFrames = 30;
  SyntheticScript script = scriptOf({driftingMarker(marker(11), Placement{}, kFrames)}, kFrames);
  // Gain falls from 1 to 0.5 and the offset rises to 30 between frames 10 and 20. The second key
  // repeats the first to keep the light steady until frame 10; without it the change would begin
  // at frame 0, while the target is still being found.
  script.imaging = {{0, 0.5f, 1.5f, 1.0f, 0}, {10, 0.5f, 1.5f, 1.0f, 0}, {20, 0.5f, 1.5f, 0.5f, 30}};
  SyntheticCamera camera(script);
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(marker(11), 1.0f, "m").ok());
  const TargetRun run = runSequence(tracker, camera, {0})[0];
  // Frame 0 is left out because a new target may need a second frame to be confirmed. The status
  // check has to go with the error check: an unseen frame has the error -1, which lies below any
  // bound.
  for (int f = 1; f < kFrames; ++f) {
    EXPECT_TRUE(seen(run.status[static_cast<std::size_t>(f)])) << "frame " << f;
    EXPECT_LT(run.error[static_cast<std::size_t>(f)], 2.0f) << "frame " << f;
  }
}

TEST(TrackerFollowing, keepsUpWithQuickMotion) {
  // Across the frame in 20 frames: about 20 pixels a frame, turning as it goes.
  constexpr int kFrames = 24;
  SyntheticMarker m;
  m.picture = marker(11);
  Placement from, to;
  from.areaFraction = to.areaFraction = 0.15f;
  from.centre = {0.25f, 0.4f};
  to.centre = {0.75f, 0.6f};
  to.rollDegrees = 25;
  to.tiltDegrees = 25;
  // Between the two keys the centre moves 320 pixels across and 96 vertically, about 17 a frame,
  // and the roll and tilt each add 25 degrees, so the outer corners move differently from the
  // centre.
  m.keyframes = {keyAt(2, from, m.picture), keyAt(22, to, m.picture)};
  SyntheticCamera camera(scriptOf({m}, kFrames));
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(m.picture, 1.0f, "m").ok());
  const TargetRun run = runSequence(tracker, camera, {0})[0];
  ASSERT_GE(run.firstPose, 0);
  for (std::size_t f = static_cast<std::size_t>(run.firstPose); f < run.status.size(); ++f) {
    EXPECT_TRUE(seen(run.status[f])) << "frame " << f;
    EXPECT_LT(run.error[f], 2.0f) << "frame " << f;
  }
}

// --- Statuses through occlusion and loss ------------------------------------------------

TEST(TrackerStatus, staysExtendedForABoundedTimeWhileHiddenAndRecoversQuickly) {
  constexpr int kShown = 10, kHidden = 25, kFrames = 50;
  // Only the picture of this marker is used: the drifting keys are replaced below by still ones,
  // so the marker returns exactly where it was hidden.
  SyntheticMarker m = driftingMarker(marker(11), Placement{}, kFrames);
  MarkerKeyframe hide = keyAt(kShown, Placement{}, m.picture);
  hide.visible = false;
  MarkerKeyframe show = keyAt(kShown + kHidden, Placement{}, m.picture);
  m.keyframes = {keyAt(0, Placement{}, m.picture), hide, show};
  SyntheticCamera camera(scriptOf({m}, kFrames));
  TrackerSettings settings;
  // Hidden from frame 10 with a bound of 8, the target must be Extended on frames 10 to 17 and
  // have no pose on frames 18 to 34.
  settings.maxExtendedFrames = 8;
  settings.holdSeconds = 0;  // the hold through short spells has its own tests
  ImageTracker tracker(settings);
  ASSERT_TRUE(tracker.addTarget(m.picture, 1.0f, "m").ok());
  const TargetRun run = runSequence(tracker, camera, {0})[0];

  EXPECT_EQ(run.status[kShown - 1], TrackingStatus::Tracked);
  for (int f = kShown; f < kShown + kHidden; ++f) {
    const TrackingStatus s = run.status[static_cast<std::size_t>(f)];
    EXPECT_FALSE(seen(s)) << "seen while hidden, frame " << f;
    // Exactly maxExtendedFrames frames with the last pose, then none.
    if (f - kShown < settings.maxExtendedFrames) {
      EXPECT_EQ(s, TrackingStatus::Extended) << "frame " << f;
    } else {
      EXPECT_EQ(s, TrackingStatus::NoPose) << "frame " << f;
    }
  }
  // Frames since the marker came back at frame 35. By then the target is fully lost, so it has to
  // be searched for and confirmed again, and being Tracked by frame 37 is soon enough.
  int recovered = -1;
  for (int f = kShown + kHidden; f < kFrames && recovered < 0; ++f)
    if (run.status[static_cast<std::size_t>(f)] == TrackingStatus::Tracked) recovered = f - (kShown + kHidden);
  ASSERT_GE(recovered, 0) << "never found again";
  EXPECT_LE(recovered, 2);
}

TEST(TrackerStatus, comesBackTrackedAtOnceWhenACoverIsLiftedWithinTheExtendedBound) {
  constexpr int kFrames = 30;
  SyntheticMarker m;
  m.picture = marker(11);
  // Covered whole from frame 10 to 13, the cover put on and taken off at once.
  auto at = [&](int frame, float occlusion) {
    MarkerKeyframe k = keyAt(frame, Placement{}, m.picture);
    k.occlusion = occlusion;
    return k;
  };
  // The pairs of keys at 9 and 10 and at 13 and 14 make the cover come and go within one frame. A
  // cover of 1.2 widths reaches past the marker's edge, so no strip of it stays visible.
  m.keyframes = {at(0, 0), at(9, 0), at(10, 1.2f), at(13, 1.2f), at(14, 0)};
  SyntheticCamera camera(scriptOf({m}, kFrames));
  TrackerSettings settings;
  settings.holdSeconds = 0;  // the hold would bridge the cover: it has its own tests
  ImageTracker tracker(settings);
  ASSERT_TRUE(tracker.addTarget(m.picture, 1.0f, "m").ok());
  const TargetRun run = runSequence(tracker, camera, {0})[0];
  EXPECT_EQ(run.status[9], TrackingStatus::Tracked);
  // Frame 10, where the cover first appears, is not checked; from the next frame on no measured
  // pose may be reported.
  for (int f = 11; f <= 13; ++f) EXPECT_FALSE(seen(run.status[static_cast<std::size_t>(f)])) << "frame " << f;
  EXPECT_EQ(run.status[12], TrackingStatus::Extended);
  int back = -1;
  for (int f = 14; f < kFrames && back < 0; ++f)
    if (run.status[static_cast<std::size_t>(f)] == TrackingStatus::Tracked) back = f - 14;
  EXPECT_GE(back, 0);
  EXPECT_LE(back, 1) << "a target that was just Extended needs no second confirmation";
}

TEST(TrackerStatus, keepsAPartlyCoveredTargetWithAnAccuratePose) {
  constexpr int kFrames = 30;
  SyntheticMarker m = driftingMarker(marker(11), Placement{}, kFrames);
  // With the default step the keys lie at 0, 6, 12 and so on, so the first one to carry the cover
  // is at 12 and the cover slides in between frames 6 and 12. The target has to be kept while it
  // grows as well as under the full 45%.
  for (MarkerKeyframe& k : m.keyframes) k.occlusion = k.frame >= 8 ? 0.45f : 0.0f;
  SyntheticCamera camera(scriptOf({m}, kFrames));
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(m.picture, 1.0f, "m").ok());
  const TargetRun run = runSequence(tracker, camera, {0})[0];
  for (int f = 2; f < kFrames; ++f) {
    EXPECT_TRUE(seen(run.status[static_cast<std::size_t>(f)])) << "frame " << f;
    EXPECT_LT(run.error[static_cast<std::size_t>(f)], 2.5f) << "frame " << f;
  }
}

TEST(TrackerStatus, marksAMostlyCoveredTargetLimitedAndKeepsItsPoseClose) {
  constexpr int kFrames = 24;
  // A keyframe every frame, so that the cover comes at once at frame 6 while the marker
  // keeps drifting as before.
  SyntheticMarker m = driftingMarker(marker(11), Placement{}, kFrames, 1);
  for (MarkerKeyframe& k : m.keyframes) k.occlusion = k.frame >= 6 ? 0.7f : 0.0f;
  SyntheticCamera camera(scriptOf({m}, kFrames));
  TrackerSettings settings;
  settings.holdSeconds = 0;  // the hold would report Limited a spell later: it has its own tests
  ImageTracker tracker(settings);
  ASSERT_TRUE(tracker.addTarget(m.picture, 1.0f, "m").ok());
  const TargetRun run = runSequence(tracker, camera, {0})[0];
  // Shows that the target was fully followed before the cover came, so that Limited afterwards is
  // a drop from Tracked and not a target that was only half found.
  EXPECT_EQ(run.status[5], TrackingStatus::Tracked);
  for (int f = 7; f < kFrames; ++f) {
    EXPECT_EQ(run.status[static_cast<std::size_t>(f)], TrackingStatus::Limited) << "frame " << f;
    // Only the left 30% is seen: the far corners are extrapolated from it.
    EXPECT_LT(run.error[static_cast<std::size_t>(f)], 4.0f) << "frame " << f;
  }
}

// --- Holding through short spells -----------------------------------------------------

// A marker drifting in view, with the camera's picture blurred heavily over frames
// [burstAt, burstAt + burst), or covered for good from burstAt on, or gone from view from
// frame goneAt on.
struct SpellCase {
  const char* name;
  // Number of blurred frames from frame 20 on; 0 leaves the imaging as it is.
  int burst;
  float blurSigma;
  float cover;  // share of the marker's width
  int goneAt;   // -1: stays
  // At 30 frames a second 0.25 covers 7 whole frames; 0 switches the hold off, which shows what
  // happens without it.
  double holdSeconds;
  // Read only while the marker stays in view; for a marker that goes, the test checks when the
  // hold ends instead.
  bool heldThrough;  // with the marker in view: Tracked on every frame after it was first found
};

class TrackerHold : public ::testing::TestWithParam<SpellCase> {};

TEST_P(TrackerHold, keepsATrackedTargetThroughAShortSpellOnlyWhereItReallyIs) {
  const SpellCase& c = GetParam();
  constexpr int kFrames = 50, kBurstAt = 20;
  // A step of 1 puts a key on each frame, so the cover below appears in full at frame 20 and the
  // marker goes on drifting under it.
  SyntheticMarker m = driftingMarker(marker(11), Placement{}, kFrames, 1);
  for (MarkerKeyframe& k : m.keyframes) k.occlusion = k.frame >= kBurstAt ? c.cover : 0.0f;
  if (c.goneAt >= 0) {
    MarkerKeyframe gone = keyAt(c.goneAt, Placement{}, m.picture);
    gone.visible = false;
    // The drift's keys from the leaving frame on must go: the next one would make the marker
    // visible again. Adding the hidden key last then also keeps the keys in order of their frames.
    std::erase_if(m.keyframes, [&](const MarkerKeyframe& k) { return k.frame >= c.goneAt; });
    m.keyframes.push_back(gone);
  }
  SyntheticScript script = scriptOf({m}, kFrames);
  // Keys in pairs fence the blur in: for a burst of 3 they lie at 19 and 20 and at 22 and 23, so
  // exactly frames 20 to 22 get the full blur and none of it spreads into the sharp frames.
  if (c.burst > 0)
    script.imaging = {{0, 0.5f, 1.5f, 1, 0},
                      {kBurstAt - 1, 0.5f, 1.5f, 1, 0},
                      {kBurstAt, c.blurSigma, 1.5f, 1, 0},
                      {kBurstAt + c.burst - 1, c.blurSigma, 1.5f, 1, 0},
                      {kBurstAt + c.burst, 0.5f, 1.5f, 1, 0}};
  SyntheticCamera camera(script);
  TrackerSettings settings;
  settings.holdSeconds = c.holdSeconds;
  ImageTracker tracker(settings);
  ASSERT_TRUE(tracker.addTarget(m.picture, 1.0f, "m").ok());
  ASSERT_TRUE(camera.open().ok());
  // 0.25 seconds give 7.5, cut down to 7 frames. The small addition keeps a product that rounding
  // left just under a whole number from losing a frame.
  const int holdFrames = static_cast<int>(c.holdSeconds * 30 + 1e-6);
  int firstTracked = -1, lastTracked = -1;
  bool dipped = false;
  std::array<Vec2, 4> lastShown{};
  for (int f = 0; auto frame = camera.read(); ++f) {
    // The time is passed along because the hold is measured in seconds; f / 30 makes it agree with
    // holdFrames.
    const TargetReport& r = tracker.processFrame(*frame, camera.intrinsics(), f / 30.0)[0];
    const MarkerTruth& truth = camera.truth()[0];
    // Remembers the last place the marker was seen at, as the measure for a pose that is kept
    // after it has gone.
    if (truth.shown) lastShown = truth.corners;
    if (r.status == TrackingStatus::Tracked) {
      if (firstTracked < 0) firstTracked = f;
      lastTracked = f;
      if (truth.shown) {
        // Through the blur the pose is predicted, or measured on a smeared picture: near
        // the marker, while sharp frames measure it to a few pixels.
        const bool blurred = f >= kBurstAt && f <= kBurstAt + c.burst;
        EXPECT_LT(cornerError(r.pose->measuredCorners, truth.corners), blurred ? 20.0f : 6.0f) << "frame " << f;
      } else {
        // Gone at frame 20 with 7 hold frames, the target may be Tracked up to frame 27 at the
        // latest; without a hold only frame 20 itself is tolerated.
        EXPECT_LE(f - c.goneAt, holdFrames) << "held on a marker that has gone, frame " << f;
      }
      continue;
    }
    // Anything but Tracked after the first finding is a dip, Limited included, because a handler
    // that accepts only Tracked would report the target as lost.
    if (firstTracked >= 0 && truth.shown) dipped = true;
    // A dropped target keeps a pose that was measured, never a predicted one.
    if (r.pose && !truth.shown) {
      EXPECT_LT(cornerError(r.pose->measuredCorners, lastShown), 6.0f) << "frame " << f;
    }
  }
  ASSERT_GE(firstTracked, 0);
  EXPECT_LE(firstTracked, 2);
  if (c.goneAt < 0) {
    // Works in both directions. A case that is to hold must have no dip, and the same burst
    // without a hold must have one, which proves that the blur is strong enough to need holding
    // through.
    EXPECT_EQ(dipped, !c.heldThrough) << (dipped ? "the content would restart" : "no dip to hold through");
  } else {
    // The target has to be Tracked up to the last frame that shows it, so a tracker that drops
    // early cannot pass by keeping the upper bound alone.
    EXPECT_GE(lastTracked, c.goneAt - 1);
    EXPECT_LE(lastTracked, c.goneAt + holdFrames);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spells, TrackerHold,
    ::testing::Values(SpellCase{"threeBlurredFrames", 3, 7.0f, 0, -1, 0.25, true},
                      SpellCase{"sixBlurredFrames", 6, 7.0f, 0, -1, 0.25, true},
                      SpellCase{"sixBlurredFramesWithoutAHold", 6, 7.0f, 0, -1, 0.0, false},
                      SpellCase{"aLastingCoverDropsToLimitedAfterTheSpell", 0, 0.0f, 0.7f, -1, 0.25, false},
                      SpellCase{"aMarkerTakenAway", 0, 0.0f, 0, 20, 0.25, true},
                      SpellCase{"aMarkerTakenAwayWithoutAHold", 0, 0.0f, 0, 20, 0.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A Tracked marker, then from kCutAt on a view in which it is not where it was: another
// scene (a cut of the clip), a real photograph, or a hand over the whole of it. Nothing
// the patches measure tells this from blur; the picture itself does.
struct CutCase {
  const char* name;
  enum Kind { OtherScene, Photograph, Covered } kind;
};

class TrackerCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(TrackerCut, endsTheHoldOnTheFrameOfTheCut) {
  const CutCase& c = GetParam();
  constexpr int kFrames = 40, kCutAt = 20;
  SyntheticMarker m = driftingMarker(marker(11), Placement{}, kFrames, 1);
  if (c.kind == CutCase::Covered)
    for (MarkerKeyframe& k : m.keyframes) k.occlusion = k.frame >= kCutAt ? 1.2f : 0.0f;
  SyntheticCamera camera(scriptOf({m}, kFrames));
  // No marker and another seed: a different synthetic scene for the frames after the cut. For the
  // photograph its background and size are replaced below.
  SyntheticScript after = scriptOf({}, kFrames, 99);
  if (c.kind == CutCase::Photograph) {
    const std::string samples = "/usr/share/doc/opencv-doc/examples/data/";
    std::ifstream in(samples + "building.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result<Picture> photo = OpenCvPictures().decode(bytes);
    ASSERT_TRUE(photo.ok()) << "no photographs in " << samples << ": run install.sh (opencv-doc)";
    after.width = photo->width;
    after.height = photo->height;
    after.background = std::move(photo).value();
  }
  SyntheticCamera cut(after);
  ASSERT_TRUE(camera.open().ok());
  ASSERT_TRUE(cut.open().ok());
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(m.picture, 1.0f, "m").ok());
  bool trackedBefore = false;
  for (int f = 0; f < kFrames; ++f) {
    const bool cutAway = f >= kCutAt && c.kind != CutCase::Covered;
    // render() gives any frame by its number without reading the ones before, so both cameras can
    // follow one count of frames. The covered case stays on the first camera, whose own keys put
    // the cover on at the same frame.
    const Picture frame = cutAway ? cut.render(f) : camera.render(f);
    // The settings are the defaults, so the hold is switched on. It has to be cut short by what
    // the picture shows and not by its running out.
    const TargetReport& r = tracker.processFrame(frame, camera.intrinsics(), f / 30.0)[0];
    if (f == kCutAt - 1) trackedBefore = r.status == TrackingStatus::Tracked;
    if (f >= kCutAt) {
      EXPECT_NE(r.status, TrackingStatus::Tracked) << "frame " << f;
    }
  }
  // Without this check a tracker that had not found the marker at all would pass.
  EXPECT_TRUE(trackedBefore);
}

INSTANTIATE_TEST_SUITE_P(Cuts, TrackerCut,
                         ::testing::Values(CutCase{"toAnotherScene", CutCase::OtherScene},
                                           CutCase{"toARealPhotograph", CutCase::Photograph},
                                           CutCase{"toAHandOverAllOfIt", CutCase::Covered}),
                         [](const auto& info) { return std::string(info.param.name); });

// Five frames blurred far past what the patches can measure, as a phone panning steadily
// across a poster blurs them, over a synthetic and over a real background: the marker is
// held Tracked all through, on corners that stay within 3 pixels of where it is.
struct BurstCase {
  const char* name;
  float blurSigma;
  bool realBackground;
};

class TrackerBurst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(TrackerBurst, holdsTheMarkerThroughFiveBlurredFramesWithinThreePixels) {
  const BurstCase& c = GetParam();
  constexpr int kFrames = 40, kBurstAt = 20, kBurst = 5;
  SyntheticMarker m;
  m.picture = marker(11);
  for (int f = 0; f <= kFrames; ++f) {
    Placement p;
    p.tiltDegrees = 20;
    // From frame 0 to 40 the centre goes from 0.3 to 0.7 of the width. The motion is steady, so a
    // pose predicted through the burst can stay close to the truth.
    p.centre = Vec2(0.3f + 0.01f * f, 0.45f + 0.002f * f);  // 6 pixels a frame across
    p.rollDegrees = 0.3f * f;
    m.keyframes.push_back(keyAt(f, p, m.picture));
  }
  SyntheticScript script = scriptOf({m}, kFrames);
  if (c.realBackground) {
    std::ifstream in("/usr/share/doc/opencv-doc/examples/data/home.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result<Picture> photo = OpenCvPictures().decode(bytes);
    ASSERT_TRUE(photo.ok()) << "no photographs in opencv-doc: run install.sh";
    // The frame size below is written for a photograph of this width. 512 by 384 keeps the 4 to 3
    // shape for which keyAt() placed the marker.
    ASSERT_EQ(photo->width, 512);
    script.background = std::move(photo).value();
    script.width = 512;
    script.height = 384;
  }
  script.imaging = {{0, 0.5f, 1.5f, 1, 0},
                    {kBurstAt - 1, 0.5f, 1.5f, 1, 0},
                    {kBurstAt, c.blurSigma, 1.5f, 1, 0},
                    {kBurstAt + kBurst - 1, c.blurSigma, 1.5f, 1, 0},
                    {kBurstAt + kBurst, 0.5f, 1.5f, 1, 0}};
  SyntheticCamera camera(script);
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(m.picture, 1.0f, "m").ok());
  ASSERT_TRUE(camera.open().ok());
  for (int f = 0; auto frame = camera.read(); ++f) {
    const TargetReport& r = tracker.processFrame(*frame, camera.intrinsics(), f / 30.0)[0];
    // Finding the marker and settling on it are not tested here. From frame 15 on each frame must
    // be Tracked: five before the burst, the five blurred ones, and all that follow.
    if (f < kBurstAt - 5) continue;
    // ASSERT and not EXPECT, since the next line reads the pose, which a lost target may not have.
    ASSERT_EQ(r.status, TrackingStatus::Tracked) << "frame " << f;
    EXPECT_LT(cornerError(r.pose->measuredCorners, camera.truth()[0].corners), 3.0f) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Bursts, TrackerBurst,
                         ::testing::Values(BurstCase{"heavyBlur", 7.0f, false}, BurstCase{"softerBlur", 4.0f, false},
                                           BurstCase{"heavyBlurOverARealRoom", 7.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrackerStatus, letsGoOfATargetThatLeavesTheView) {
  constexpr int kFrames = 45;
  SyntheticMarker m;
  m.picture = marker(11);
  Placement in, out;
  in.areaFraction = out.areaFraction = 0.15f;
  out.centre = {1.6f, 0.5f};
  // The centre moves from 0.5 to 1.6 of the width in 20 frames, about 35 pixels a frame, and ends
  // well past the right edge, so the marker is cut off gradually and then gone for good.
  m.keyframes = {keyAt(5, in, m.picture), keyAt(25, out, m.picture)};
  SyntheticCamera camera(scriptOf({m}, kFrames));
  TrackerSettings settings;
  settings.maxExtendedFrames = 6;
  ImageTracker tracker(settings);
  ASSERT_TRUE(tracker.addTarget(m.picture, 1.0f, "m").ok());
  ASSERT_TRUE(camera.open().ok());
  int lastSeen = -1, firstNoPose = -1;
  for (int f = 0; auto frame = camera.read(); ++f) {
    const TargetReport& r = tracker.processFrame(*frame, camera.intrinsics())[0];
    const MarkerTruth& truth = camera.truth()[0];
    if (seen(r.status)) {
      lastSeen = f;
      // Whatever is still in view must be where the marker is.
      EXPECT_GT(truth.shareInFrame, 0.0f) << "frame " << f;
      // With less than half of the marker in the frame the corners outside are extrapolated from
      // what remains, so only the status is checked there.
      if (truth.shareInFrame > 0.5f) {
        EXPECT_LT(cornerError(r.pose->measuredCorners, truth.corners), 3.0f) << "frame " << f;
      }
    }
    // The first frames are skipped because a target not yet found also has no pose, which would be
    // taken for the loss.
    if (f > 10 && r.status == TrackingStatus::NoPose && firstNoPose < 0) firstNoPose = f;
  }
  ASSERT_GT(lastSeen, 10);
  ASSERT_GT(firstNoPose, lastSeen);
  // Last seen on frame L, the target is Extended on L + 1 to L + 6 and without a pose on L + 7,
  // hence the bound plus one.
  EXPECT_EQ(firstNoPose - lastSeen, settings.maxExtendedFrames + 1);
}

// --- Nothing there ---------------------------------------------------------------------

struct EmptyCase {
  const char* name;
  std::uint64_t seed;
  bool unregisteredMarker;
  float blur;
  float noise;
};

class TrackerWithoutMarkers : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(TrackerWithoutMarkers, neverReportsAPose) {
  const EmptyCase& c = GetParam();
  constexpr int kFrames = 20;
  std::vector<SyntheticMarker> markers;
  // Seeds 904 and 905 lie outside the registered range of 100 to 119, so the marker in view has
  // the same style and as much texture as the registered ones but is none of them.
  if (c.unregisteredMarker) markers.push_back(driftingMarker(marker(900 + c.seed), Placement{}, kFrames));
  SyntheticScript script = scriptOf(markers, kFrames, c.seed);
  script.imaging = {{0, c.blur, c.noise, 1.0f, 0}};
  SyntheticCamera camera(script);
  ImageTracker tracker;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(tracker.addTarget(marker(100 + i, 320, 240), 1.0f, "t").ok());
  ASSERT_TRUE(camera.open().ok());
  int frames = 0;
  while (auto frame = camera.read()) {
    for (const TargetReport& r : tracker.processFrame(*frame, camera.intrinsics())) {
      EXPECT_EQ(r.status, TrackingStatus::NoPose) << "target " << r.id << " at frame " << frames;
      EXPECT_FALSE(r.pose.has_value());
    }
    ++frames;
  }
  // Shows that the camera delivered its frames; with none read, the checks in the loop would pass
  // without testing anything.
  EXPECT_EQ(frames, kFrames);
}

INSTANTIATE_TEST_SUITE_P(Scenes, TrackerWithoutMarkers,
                         ::testing::Values(EmptyCase{"desk", 1, false, 0.5f, 1.5f},
                                           EmptyCase{"otherDesk", 2, false, 0.5f, 1.5f},
                                           EmptyCase{"noisyDesk", 3, false, 0.5f, 10.0f},
                                           EmptyCase{"unregisteredMarker", 4, true, 0.5f, 1.5f},
                                           EmptyCase{"otherUnregisteredMarker", 5, true, 1.0f, 3.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Real scenes are full of strong corners that look like nothing registered: a street in
// daylight with people walking (Debian's opencv-doc samples, which install.sh installs) and
// photographs of buildings, rooms and things.
TEST(TrackerWithoutMarkers, neverReportsAPoseOnRealFootageAndPhotographs) {
  const std::string samples = "/usr/share/doc/opencv-doc/examples/data/";
  std::vector<Picture> frames;
  VideoCaptureSource street(samples + "vtest.avi");
  ASSERT_TRUE(street.open().ok()) << "no street video in " << samples << ": run install.sh (opencv-doc)";
  for (int f = 0; f < 60; ++f)
    if (auto frame = street.read()) frames.push_back(std::move(*frame));
  const OpenCvPictures pictures;
  for (const char* name : {"building.jpg", "home.jpg", "aero3.jpg", "fruits.jpg", "baboon.jpg", "board.jpg",
                           "leuvenA.jpg", "graf1.png", "box_in_scene.png", "basketball1.png"}) {
    std::ifstream in(samples + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result<Picture> photo = pictures.decode(bytes);
    ASSERT_TRUE(photo.ok()) << name << ": " << photo.error();
    // Twice: the search runs on every other frame while nothing is found.
    frames.push_back(*photo);
    frames.push_back(std::move(photo).value());
  }
  // 60 street frames and ten photographs twice. A video that ended early would leave frames out
  // silently in the loop above and is caught here.
  ASSERT_EQ(frames.size(), 80u);
  // With one target there is no rival to choose between, and with twenty there are more chances
  // for a false match; both must stay silent.
  for (int registered : {1, 20}) {
    ImageTracker tracker;
    for (int i = 0; i < registered; ++i) ASSERT_TRUE(tracker.addTarget(marker(100 + i, 320, 240), 1.0f, "t").ok());
    int searched = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      // Photographs differ in size: each starts afresh, as a camera that changed would.
      for (const TargetReport& r : tracker.processFrame(frames[f], CameraIntrinsics{}))
        EXPECT_EQ(r.status, TrackingStatus::NoPose) << "target " << r.id << " of " << registered << " at frame " << f;
      searched += tracker.lastFrameStats().detectionRan;
    }
    // At one search on every second frame, 80 frames give 40. Fewer would mean that the absence of
    // poses comes from not looking.
    EXPECT_GE(searched, 40) << "the search must have run on these frames";
  }
}

TEST(TrackerWithoutMarkers, survivesEmptyAndResizedFrames) {
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(marker(11), 1.0f, "m").ok());
  SyntheticCamera camera(scriptOf({driftingMarker(marker(11), Placement{}, 6)}, 6));
  ASSERT_TRUE(camera.open().ok());
  const Picture first = camera.render(0);
  (void)tracker.processFrame(first, camera.intrinsics());
  // The same picture again: the frame before found the marker and this one confirms it.
  EXPECT_EQ(tracker.processFrame(first, camera.intrinsics())[0].status, TrackingStatus::Tracked);
  // An empty picture counts as a frame in which nothing is seen, so the followed target falls back
  // on its last pose instead of being dropped.
  EXPECT_EQ(tracker.processFrame(Picture{}, camera.intrinsics())[0].status, TrackingStatus::Extended);
  // A camera that changes its size starts afresh instead of using points from the old frames.
  SyntheticScript wide = scriptOf({driftingMarker(marker(11), Placement{}, 6)}, 6);
  wide.width = 800;
  wide.height = 450;
  SyntheticCamera other(wide);
  ASSERT_TRUE(other.open().ok());
  const Picture big = other.render(0);
  (void)tracker.processFrame(big, CameraIntrinsics{});
  // After the change of size the target must be found and confirmed anew, which takes two frames
  // as at the start.
  const TargetReport& r = tracker.processFrame(big, CameraIntrinsics{})[0];
  ASSERT_EQ(r.status, TrackingStatus::Tracked);
  // The frames came from render() and not from read(), so the truth is asked for by rendering the
  // same frame once more.
  std::vector<MarkerTruth> truth;
  (void)other.render(0, &truth);
  EXPECT_LT(cornerError(r.pose->measuredCorners, truth[0].corners), 1.5f);
}

// --- Several at once, many registered ------------------------------------------------------

TEST(TrackerMany, followsFourTargetsAtOnce) {
  constexpr int kFrames = 16;
  std::vector<SyntheticMarker> markers;
  // At 0.09 of the frame a marker facing the camera is about 192 by 144 pixels, 0.3 of the frame
  // each way, while the centres are at least 0.44 apart, so the four do not overlap.
  const Vec2 centres[] = {{0.27f, 0.28f}, {0.73f, 0.28f}, {0.27f, 0.72f}, {0.73f, 0.72f}};
  ImageTracker tracker;
  for (int i = 0; i < 4; ++i) {
    Placement p;
    p.areaFraction = 0.09f;
    p.centre = centres[i];
    // Tilts of 0, 15, 30 and 45 degrees about different axes, so the four poses cannot be mistaken
    // for copies of one another.
    p.tiltDegrees = 15.0f * i;
    p.tiltAxisDegrees = 40.0f * i;
    markers.push_back(driftingMarker(marker(20 + i), p, kFrames));
    ASSERT_TRUE(tracker.addTarget(marker(20 + i), 1.0f, "m" + std::to_string(i)).ok());
  }
  SyntheticCamera camera(scriptOf(markers, kFrames));
  const std::vector<TargetRun> runs = runSequence(tracker, camera, {0, 1, 2, 3});
  for (int i = 0; i < 4; ++i) {
    const TargetRun& run = runs[static_cast<std::size_t>(i)];
    ASSERT_GE(run.firstPose, 0) << "marker " << i;
    EXPECT_LE(run.firstPose, 3) << "marker " << i;
    for (std::size_t f = static_cast<std::size_t>(run.firstPose); f < kFrames; ++f) {
      EXPECT_TRUE(seen(run.status[f])) << "marker " << i << " frame " << f;
      EXPECT_LT(run.error[f], 1.5f) << "marker " << i << " frame " << f;
    }
  }
}

struct LimitCase {
  const char* name;
  int markersShown;
  int maxSimultaneous;
};

class TrackerLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TrackerLimit, followsNoMoreThanTheMaximumAtOnce) {
  const LimitCase& c = GetParam();
  constexpr int kFrames = 8;
  std::vector<SyntheticMarker> markers;
  std::vector<int> ids;
  TrackerSettings settings;
  settings.maxSimultaneousTargets = c.maxSimultaneous;
  ImageTracker tracker(settings);
  for (int i = 0; i < c.markersShown; ++i) {
    Placement p;
    p.areaFraction = 0.05f;
    // Three to a row: the columns lie at 0.18, 0.50 and 0.82, and i / 3 is a whole division that
    // puts the first three at 0.25 of the height and the next three at 0.75.
    p.centre = {0.18f + 0.32f * (i % 3), 0.25f + 0.5f * (i / 3)};
    markers.push_back(driftingMarker(marker(30 + i), p, kFrames));
    ids.push_back(*tracker.addTarget(marker(30 + i), 1.0f, "m"));
  }
  SyntheticCamera camera(scriptOf(markers, kFrames));
  ASSERT_TRUE(camera.open().ok());
  // The most targets seen in one frame. The check inside the loop proves that the limit is not
  // passed, and this one that it is reached: five shown with four allowed must give 4 at some
  // point.
  int most = 0;
  while (auto frame = camera.read()) {
    int followed = 0;
    for (const TargetReport& r : tracker.processFrame(*frame, camera.intrinsics())) followed += seen(r.status);
    most = std::max(most, followed);
    EXPECT_LE(followed, c.maxSimultaneous);
  }
  EXPECT_EQ(most, std::min(c.markersShown, c.maxSimultaneous));
}

INSTANTIATE_TEST_SUITE_P(Limits, TrackerLimit,
                         ::testing::Values(LimitCase{"fiveShownFourAllowed", 5, 4}, LimitCase{"threeShownTwoAllowed", 3, 2},
                                           LimitCase{"sixShownSixAllowed", 6, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrackerMany, detectsOnlyWhileSomeRegisteredTargetIsNotFollowed) {
  constexpr int kFrames = 9;
  SyntheticCamera camera(scriptOf({driftingMarker(marker(11), Placement{}, kFrames)}, kFrames));
  // Two trackers get the same frames. This one has found all it knows after frame 0 and need not
  // search again; the other keeps missing a marker that is not shown.
  ImageTracker alone;
  ASSERT_TRUE(alone.addTarget(marker(11), 1.0f, "m").ok());
  ImageTracker withOther;
  ASSERT_TRUE(withOther.addTarget(marker(11), 1.0f, "m").ok());
  ASSERT_TRUE(withOther.addTarget(marker(12), 1.0f, "other").ok());
  ASSERT_TRUE(camera.open().ok());
  for (int f = 0; auto frame = camera.read(); ++f) {
    (void)alone.processFrame(*frame, camera.intrinsics());
    (void)withOther.processFrame(*frame, camera.intrinsics());
    EXPECT_EQ(alone.lastFrameStats().detectionRan, f == 0) << "frame " << f;
    // Looking for the other one while following costs more than following does: it runs
    // on every few frames only.
    EXPECT_EQ(withOther.lastFrameStats().detectionRan, f % withOther.settings().detectionInterval == 0)
        << "frame " << f;
    if (f > 0) {
      EXPECT_EQ(withOther.lastFrameStats().followed, 1);
    }
  }
}

TEST(TrackerMany, findsTheRightOneOfAHundredRegisteredTargets) {
  ImageTracker tracker;
  for (int i = 0; i < 100; ++i) {
    const Result<int> id = tracker.addTarget(marker(200 + i, 320, 240), 1.0f, "t" + std::to_string(i));
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(*id, i);
  }
  // Each target has to stay under 1.5 MiB, so that a hundred of them stay under 150 MiB.
  for (int i = 0; i < 100; ++i) EXPECT_LT(tracker.targetBytes(i), std::size_t{1536} * 1024);
  for (int shown : {73, 4}) {
    Placement p;
    p.areaFraction = 0.2f;
    p.tiltDegrees = 30;
    SyntheticCamera camera(scriptOf({driftingMarker(marker(200 + shown, 320, 240), p, 4)}, 4));
    ASSERT_TRUE(camera.open().ok());
    // Forgets what was followed but keeps the hundred registrations. Without it the target of the
    // first round could still be held or Extended when the second round starts, and would fail the
    // check that the others have no pose.
    tracker.reset();
    // A copy of the reports, since processFrame() returns a reference and only the state after the
    // last frame is judged.
    std::vector<TargetReport> last;
    while (auto frame = camera.read()) last = tracker.processFrame(*frame, camera.intrinsics());
    for (const TargetReport& r : last) {
      if (r.id == shown) {
        EXPECT_EQ(r.status, TrackingStatus::Tracked);
      } else {
        EXPECT_EQ(r.status, TrackingStatus::NoPose) << "target " << r.id << " while " << shown << " is shown";
      }
    }
  }
}

// --- The search ---------------------------------------------------------------------------

TEST(TrackerSearch, searchesEveryOtherFrameWhileNothingIsFoundAndTheFirstFrameAfterAReset) {
  SyntheticCamera camera(scriptOf({}, 6));
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(marker(11), 1.0f, "m").ok());
  ASSERT_TRUE(camera.open().ok());
  std::vector<bool> ran;
  for (int f = 0; f < 5; ++f) {
    (void)tracker.processFrame(camera.render(f), camera.intrinsics());
    ran.push_back(tracker.lastFrameStats().detectionRan);
  }
  // Frame 5 would be one without a search in the rhythm of every other frame. That it searches
  // shows that the reset starts the rhythm afresh.
  tracker.reset();
  (void)tracker.processFrame(camera.render(5), camera.intrinsics());
  ran.push_back(tracker.lastFrameStats().detectionRan);
  EXPECT_THAT(ran, ::testing::ElementsAre(true, false, true, false, true, true));
}

struct EntryCase {
  const char* name;
  int enters;  // the frame the marker comes into view at
  // Targets registered in all, the shown marker included; the others only make the choice harder.
  int registered;
  Placement where;
};

Placement placementOf(float area, float tilt, float axis, float roll) {
  Placement p;
  p.areaFraction = area;
  p.tiltDegrees = tilt;
  p.tiltAxisDegrees = axis;
  p.rollDegrees = roll;
  return p;
}

class TrackerSearch : public ::testing::TestWithParam<EntryCase> {};

// Whichever frame it comes into view on, turned whichever way, among few or many targets.
TEST_P(TrackerSearch, givesThePoseWithinTwoFramesOfTheMarkerComingIntoView) {
  const EntryCase& c = GetParam();
  constexpr int kFrames = 16;
  SyntheticMarker m;
  m.picture = marker(11);
  // The hidden key has the same pose as the visible one, so the marker appears in its final place
  // at once and does not slide in.
  MarkerKeyframe hidden = keyAt(0, c.where, m.picture);
  hidden.visible = false;
  m.keyframes = {hidden, keyAt(c.enters, c.where, m.picture)};
  SyntheticCamera camera(scriptOf({m}, kFrames));
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(marker(11), 1.0f, "m").ok());
  for (int i = 1; i < c.registered; ++i) ASSERT_TRUE(tracker.addTarget(marker(100 + i, 320, 240), 1.0f, "t").ok());
  const TargetRun run = runSequence(tracker, camera, {0})[0];
  for (int f = 0; f < c.enters; ++f)
    EXPECT_EQ(run.status[static_cast<std::size_t>(f)], TrackingStatus::NoPose) << "frame " << f;
  ASSERT_GE(run.firstPose, c.enters) << "never found";
  // Entering at frame 7 is the slow case: searches fall on even frames, so frame 8 finds the
  // marker and frame 9 confirms it, two after it came in.
  EXPECT_LE(run.firstPose - c.enters, 2) << "found late";
  for (std::size_t f = static_cast<std::size_t>(run.firstPose); f < kFrames; ++f) {
    EXPECT_TRUE(seen(run.status[f])) << "frame " << f;
    EXPECT_LT(run.error[f], 2.5f) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TrackerSearch,
    ::testing::Values(EntryCase{"onASearchFrame", 6, 1, placementOf(0.2f, 20, 0, 0)},
                      EntryCase{"betweenTwoSearches", 7, 1, placementOf(0.2f, 20, 0, 0)},
                      EntryCase{"amongTwentyRegistered", 7, 20, placementOf(0.2f, 20, 0, 0)},
                      EntryCase{"upsideDown", 6, 1, placementOf(0.2f, 30, 60, 180)},
                      EntryCase{"turnedAQuarterAndSteep", 7, 1, placementOf(0.3f, 60, 30, 90)},
                      EntryCase{"turnedBackAQuarterAndSteep", 6, 1, placementOf(0.3f, 60, 120, -100)},
                      EntryCase{"smallAndSteep", 6, 20, placementOf(0.08f, 50, 200, 150)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Pose convention and smoothing -----------------------------------------------------

struct PoseCase {
  const char* name;
  float tilt;
  float axis;
  float roll;
  // The unit of the poses follows from this: a print of 0.21 with the same share of the frame lies
  // 0.21 times as far away as one of width 1.
  float printedWidth;
};

class TrackerPose : public ::testing::TestWithParam<PoseCase> {};

TEST_P(TrackerPose, matchesTheCameraSpacePoseAndCornerOrder) {
  const PoseCase& c = GetParam();
  Placement where;
  where.areaFraction = 0.2f;
  where.tiltDegrees = c.tilt;
  where.tiltAxisDegrees = c.axis;
  where.rollDegrees = c.roll;
  where.centre = {0.45f, 0.55f};
  const Picture& picture = marker(11);
  SyntheticMarker m;
  m.picture = picture;
  m.printedWidth = c.printedWidth;
  // A single key keeps the marker still for all four frames, so the smoothed pose has no motion to
  // lag behind and can be compared with the key's own pose.
  m.keyframes = {keyAt(0, where, picture, c.printedWidth)};
  const SyntheticPose truth = *m.keyframes[0].pose;
  SyntheticCamera camera(scriptOf({m}, 4));
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(picture, c.printedWidth, "m").ok());
  const TargetRun run = runSequence(tracker, camera, {0})[0];
  ASSERT_EQ(run.status.back(), TrackingStatus::Tracked);
  const TargetPose pose = *tracker.reports()[0].pose;

  const float distance = glm::length(truth.translation);
  // The bound is 2% of the distance and not a fixed length, so the small print, which lies closer,
  // is judged as strictly as the others.
  EXPECT_LT(glm::length(pose.translation - truth.translation), 0.02f * distance);
  // The rotation is a vector whose length is the angle in radians and whose direction is the axis.
  // A marker facing the camera has length 0 and no direction, and normalizing it would divide by
  // zero; any axis serves for an angle of 0.
  const Quat expected = glm::angleAxis(glm::length(truth.rotation),
                                       glm::length(truth.rotation) > 0 ? glm::normalize(truth.rotation) : Vec3(1, 0, 0));
  // A quaternion and its negative are the same rotation, hence the absolute value, and the min
  // keeps a product rounded just above 1 from giving NaN in acos. The quaternion holds half the
  // angle: a product of about 0.99976 means 2 * 1.25 = 2.5 degrees.
  const float angle = glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(pose.orientation(), expected)))));
  EXPECT_LT(angle, 2.5f);
  // The matrix maps the picture's own corners to where the camera sees them.
  const float hw = 0.5f * c.printedWidth, hh = hw * aspectOf(picture);
  // Top left, top right, bottom right, bottom left in the picture's plane with y pointing down,
  // the same order as in the pose's corners; the comparison by index below depends on it.
  const Vec3 local[4] = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
  const CameraIntrinsics k = camera.intrinsics();
  for (int i = 0; i < 4; ++i) {
    const Vec4 p = pose.cameraFromTarget() * Vec4(local[i], 1.0f);
    // The pinhole projection: dividing by the depth and applying the focal length and the
    // principal point gives pixels, which ties the matrix to the corners reported next to it.
    const Vec2 projected(k.fx * p.x / p.z + k.cx, k.fy * p.y / p.z + k.cy);
    EXPECT_LT(glm::length(projected - pose.corners[static_cast<std::size_t>(i)]), 0.5f) << "corner " << i;
    EXPECT_LT(glm::length(pose.corners[static_cast<std::size_t>(i)] - camera.truth()[0].corners[static_cast<std::size_t>(i)]), 1.0f)
        << "corner " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Poses, TrackerPose,
                         ::testing::Values(PoseCase{"facing", 0, 0, 0, 1.0f}, PoseCase{"topLeansAway", 35, 0, 0, 1.0f},
                                           PoseCase{"leftLeansAway", 35, 90, 0, 1.0f},
                                           PoseCase{"rolled", 0, 0, 40, 1.0f},
                                           PoseCase{"upsideDown", 10, 30, 180, 1.0f},
                                           PoseCase{"smallPrint", 25, 60, -20, 0.21f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrackerPose, facingTheCameraUprightIsTheIdentityRotation) {
  const Picture& picture = marker(11);
  SyntheticMarker m;
  m.picture = picture;
  m.keyframes = {keyAt(0, Placement{}, picture)};
  SyntheticCamera camera(scriptOf({m}, 4));
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(picture, 1.0f, "m").ok());
  (void)runSequence(tracker, camera, {0});
  const TargetPose pose = *tracker.reports()[0].pose;
  // The length of the rotation vector is the whole angle, so this one check bounds the turn about
  // all axes together.
  EXPECT_LT(glm::length(pose.rotation), glm::radians(2.5f));
  EXPECT_NEAR(pose.translation.x, 0.0f, 0.01f);
  EXPECT_NEAR(pose.translation.y, 0.0f, 0.01f);
  EXPECT_GT(pose.translation.z, 0.5f);
  // Top-left is up and to the left of bottom-right on screen.
  EXPECT_LT(pose.corners[0].x, pose.corners[2].x);
  EXPECT_LT(pose.corners[0].y, pose.corners[2].y);
}

TEST(TrackerSmoothing, holdsAStillTargetStillAndFollowsAMovingOneClosely) {
  constexpr int kFrames = 60;
  const Picture& picture = marker(11);
  SyntheticMarker still;
  still.picture = picture;
  still.keyframes = {keyAt(0, Placement{}, picture)};
  SyntheticScript script = scriptOf({still}, kFrames);
  // More noise than the 1.5 of the other sequences, so that the measured corners jitter enough for
  // the smoothing to show.
  script.imaging = {{0, 0.5f, 4.0f, 1.0f, 0}};
  SyntheticCamera camera(script);
  ImageTracker tracker;
  ASSERT_TRUE(tracker.addTarget(picture, 1.0f, "m").ok());
  ASSERT_TRUE(camera.open().ok());
  std::vector<Vec2> smoothed, measured;
  for (int f = 0; auto frame = camera.read(); ++f) {
    const TargetReport& r = tracker.processFrame(*frame, camera.intrinsics())[0];
    if (f >= 10 && r.pose) {
      smoothed.push_back(r.pose->corners[0]);
      measured.push_back(r.pose->measuredCorners[0]);
    }
  }
  // Needs a pose on each of frames 10 to 59; a gap would otherwise leave the spreads to be
  // computed on fewer values.
  ASSERT_EQ(smoothed.size(), static_cast<std::size_t>(kFrames - 10));
  // The root of the mean squared distance from the mean position, in pixels. The marker stands
  // still, so all of it is jitter.
  auto spread = [](const std::vector<Vec2>& v) {
    Vec2 mean(0);
    for (Vec2 p : v) mean += p / static_cast<float>(v.size());
    float s = 0;
    for (Vec2 p : v) s += glm::dot(p - mean, p - mean) / static_cast<float>(v.size());
    return std::sqrt(s);
  };
  EXPECT_LT(spread(smoothed), 0.2f);
  EXPECT_LE(spread(smoothed), spread(measured));

  // Moving at about 10 pixels a frame, the smoothed corners stay within a few pixels.
  SyntheticMarker moving;
  moving.picture = picture;
  Placement from, to;
  from.centre = {0.3f, 0.5f};
  to.centre = {0.7f, 0.5f};
  moving.keyframes = {keyAt(0, from, picture), keyAt(25, to, picture)};
  // The centre crosses 0.4 of 640 pixels in 25 frames, about 10 a frame.
  SyntheticCamera movingCamera(scriptOf({moving}, 25));
  ImageTracker follower;
  ASSERT_TRUE(follower.addTarget(picture, 1.0f, "m").ok());
  ASSERT_TRUE(movingCamera.open().ok());
  for (int f = 0; auto frame = movingCamera.read(); ++f) {
    const TargetReport& r = follower.processFrame(*frame, movingCamera.intrinsics())[0];
    if (f >= 8) {
      ASSERT_TRUE(r.pose.has_value());
      // Here the smoothed corners are compared with the truth and not the measured ones, because
      // the lag that smoothing adds is what the bound limits.
      EXPECT_LT(cornerError(r.pose->corners, movingCamera.truth()[0].corners), 4.0f) << "frame " << f;
    }
  }
}

}  // namespace
}  // namespace qm::test
