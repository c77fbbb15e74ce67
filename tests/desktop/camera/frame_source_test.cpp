// The frame sources: the synthetic camera that the tracker's tests and benchmarks stand
// on, the generated pictures, a folder of stills and OpenCV's capture.
#include "desktop/camera/StillsFolderSource.h"
#include "desktop/camera/VideoCaptureSource.h"
#include "support/TempFolder.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace qm::test {
namespace {

// Appends three bytes for each of the w * h pixels, so the buffer is tightly packed with a size of
// w * h * channels, which pixel() relies on.
Picture solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Picture p;
  p.width = w;
  p.height = h;
  p.channels = 3;
  for (int i = 0; i < w * h; ++i) p.pixels.insert(p.pixels.end(), {r, g, b});
  return p;
}

// Rows are packed without padding. In a 320 wide RGB frame, (100, 60) begins at (60 * 320 + 100) *
// 3 = 57900. Nothing is range checked, so x and y must lie inside the picture and it must have at
// least three channels.
std::array<std::uint8_t, 3> pixel(const Picture& p, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * p.channels;
  return {p.pixels[at], p.pixels[at + 1], p.pixels[at + 2]};
}

// Averages the bytes of all channels together rather than a weighted grey. An empty picture would
// divide zero by zero, so callers pass rendered frames.
double meanLevel(const Picture& p) {
  double sum = 0;
  for (std::uint8_t v : p.pixels) sum += v;
  return sum / static_cast<double>(p.pixels.size());
}

// Standard deviation of the channel bytes around meanLevel(). Since channels are mixed, a plain
// colour scores too: (200, 0, 0) has mean 66.7 and spread about 94.
double greySpread(const Picture& p) {
  const double mean = meanLevel(p);
  double s = 0;
  for (std::uint8_t v : p.pixels) s += (v - mean) * (v - mean);
  return std::sqrt(s / static_cast<double>(p.pixels.size()));
}

// Mean absolute difference between horizontal neighbours: how sharp a picture is.
double sharpness(const Picture& p) {
  double s = 0;
  // Compares the green channel alone. The inner loop starts at x = 1 because each pixel is
  // compared with its left neighbour, which gives width - 1 differences per row.
  for (int y = 0; y < p.height; ++y)
    for (int x = 1; x < p.width; ++x) s += std::abs(pixel(p, x, y)[1] - pixel(p, x - 1, y)[1]);
  // The divisor is the number of pairs summed above, so the picture must be at least two pixels
  // wide.
  return s / (static_cast<double>(p.height) * (p.width - 1));
}

// Corner order is top left, top right, bottom right, bottom left, with y growing downwards. The
// truth that the camera reports is compared index by index, so this order has to match it.
std::array<Vec2, 4> square(float left, float top, float side) {
  return {Vec2(left, top), Vec2(left + side, top), Vec2(left + side, top + side), Vec2(left, top + side)};
}

// Leaves the imaging list alone, so a test that wants blur, noise or a change of light adds it
// itself. The fixed seed lets two cameras built from this script be compared byte for byte.
SyntheticScript quietScript(std::vector<SyntheticMarker> markers, int frames = 3) {
  SyntheticScript s;
  s.width = 320;
  s.height = 240;
  s.frameCount = frames;
  s.seed = 5;
  s.markers = std::move(markers);
  return s;
}

// One keyframe means the marker stands still for the whole script. Tests then alter keyframes[0]
// or append further keyframes to make it hide, be covered or move.
SyntheticMarker cornersMarker(const Picture& picture, std::array<Vec2, 4> corners) {
  SyntheticMarker m;
  m.picture = picture;
  MarkerKeyframe k;
  k.corners = corners;
  m.keyframes = {k};
  return m;
}

// --- The synthetic camera -----------------------------------------------------------------

TEST(SyntheticCamera, rendersTheSameFramesForTheSameScriptAndSeed) {
  SyntheticScript script = quietScript({cornersMarker(makeMarkerPicture(1, 200, 150), square(60, 50, 120))});
  // The fields are frame, blur, noise, gain and offset, as the blur and light test below shows.
  // Noise of 5 is needed here: nothing in the script moves, so without it the first two frames
  // would be equal.
  script.imaging = {{0, 1.0f, 5.0f, 1.0f, 0}};
  SyntheticCamera a(script), b(script);
  ASSERT_TRUE(a.open().ok());
  ASSERT_TRUE(b.open().ok());
  const Picture first = *a.read();
  EXPECT_EQ(first.pixels, b.read()->pixels);
  EXPECT_EQ(first.channels, 3);
  // Any frame renders alike whether reached in order or directly.
  const Picture second = *a.read();
  // Camera a reached frame 1 by reading, while b jumps to it. They agree only if the noise depends
  // on the seed and the frame number and not on how much was drawn before.
  EXPECT_EQ(second.pixels, b.render(1).pixels);
  EXPECT_NE(first.pixels, second.pixels) << "noise is drawn afresh every frame";
  script.seed = 6;
  SyntheticCamera other(script);
  ASSERT_TRUE(other.open().ok());
  EXPECT_NE(other.read()->pixels, first.pixels);
}

TEST(SyntheticCamera, drawsAMarkerExactlyWithinItsOuterCorners) {
  // Pixel centres sit at integers, so a marker whose outer corners are at 99.5 and 199.5
  // covers pixels 100 to 199 exactly.
  SyntheticScript script = quietScript({cornersMarker(solid(100, 100, 250, 10, 20), square(99.5f, 59.5f, 100))});
  // The 100 pixel picture is laid on a 100 pixel square with no blur or noise, so the colour can
  // be compared exactly instead of within a tolerance.
  SyntheticCamera camera(script);
  ASSERT_TRUE(camera.open().ok());
  const Picture frame = *camera.read();
  const std::array<std::uint8_t, 3> red{250, 10, 20};
  EXPECT_EQ(pixel(frame, 100, 60), red);
  EXPECT_EQ(pixel(frame, 199, 159), red);
  EXPECT_EQ(pixel(frame, 150, 100), red);
  // These three probes sit one pixel outside the left, right and top edges. Vertically the marker
  // runs from 59.5 to 159.5, which is rows 60 to 159.
  EXPECT_NE(pixel(frame, 99, 100), red);
  EXPECT_NE(pixel(frame, 200, 100), red);
  EXPECT_NE(pixel(frame, 150, 59), red);
  ASSERT_EQ(camera.truth().size(), 1u);
  EXPECT_TRUE(camera.truth()[0].shown);
  EXPECT_FLOAT_EQ(camera.truth()[0].shareInFrame, 1.0f);
  EXPECT_EQ(camera.truth()[0].corners, square(99.5f, 59.5f, 100));
}

TEST(SyntheticCamera, movesMarkersSmoothlyBetweenKeyframes) {
  SyntheticMarker byCorners = cornersMarker(makeMarkerPicture(1, 200, 200), square(10, 10, 100));
  MarkerKeyframe later;
  // The keyframe made by cornersMarker() keeps its default frame, so frame 5 below is taken as the
  // midpoint between it and frame 10.
  later.frame = 10;
  later.corners = square(110, 30, 60);
  byCorners.keyframes.push_back(later);

  SyntheticMarker byPose;
  byPose.picture = makeMarkerPicture(2, 200, 200);
  MarkerKeyframe near, far;
  near.pose = SyntheticPose{Vec3(0, 0, 0), Vec3(-0.5f, 0, 3)};
  far.frame = 10;
  far.pose = SyntheticPose{Vec3(0, glm::radians(40.0f), 0), Vec3(0.5f, 0, 3)};
  byPose.keyframes = {near, far};

  // Twelve frames make 11 the last index, one past the final keyframe, which the hold check at the
  // end needs.
  SyntheticCamera camera(quietScript({byCorners, byPose}, 12));
  ASSERT_TRUE(camera.open().ok());
  std::vector<MarkerTruth> truth;
  (void)camera.render(5, &truth);
  // Halfway values: left (10 + 110) / 2 = 60, top (10 + 30) / 2 = 20, side (100 + 60) / 2 = 80.
  const std::array<Vec2, 4> midway = square(60, 20, 80);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(glm::distance(truth[0].corners[i], midway[i]), 0.0f, 1e-3f);
  // A marker scripted by pose must be interpolated as a pose and then projected. Averaging the
  // projected corners of both ends would ignore perspective and give other positions.
  const SyntheticPose halfway{Vec3(0, glm::radians(20.0f), 0), Vec3(0, 0, 3)};
  const std::array<Vec2, 4> expected = projectMarker(halfway, camera.intrinsics(), 1.0f, 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_LT(glm::distance(truth[1].corners[i], expected[i]), 1e-2f);
  // Before the first keyframe and after the last, markers hold still.
  (void)camera.render(11, &truth);
  EXPECT_EQ(truth[0].corners, square(110, 30, 60));
}

TEST(SyntheticCamera, hidesAndCoversMarkersAsScripted) {
  SyntheticMarker hidden = cornersMarker(solid(50, 50, 250, 10, 20), square(20, 20, 60));
  hidden.keyframes[0].visible = false;
  SyntheticMarker covered = cornersMarker(solid(50, 50, 10, 250, 20), square(180, 60, 100));
  // The marker spans x from 180 to 280, so half covered puts the boundary at 230. The probes at x
  // = 200 and x = 260 fall clearly on either side.
  covered.keyframes[0].occlusion = 0.5f;
  SyntheticScript script = quietScript({hidden, covered});
  SyntheticCamera camera(script);
  ASSERT_TRUE(camera.open().ok());
  const Picture frame = *camera.read();
  // The same size and seed without markers yields the bare background, against which the hidden
  // marker's pixels can be compared.
  script.markers.clear();
  SyntheticCamera empty(script);
  ASSERT_TRUE(empty.open().ok());
  const Picture background = *empty.read();

  EXPECT_FALSE(camera.truth()[0].shown);
  EXPECT_EQ(pixel(frame, 50, 50), pixel(background, 50, 50));
  EXPECT_TRUE(camera.truth()[1].shown);
  EXPECT_FLOAT_EQ(camera.truth()[1].occlusion, 0.5f);
  const std::array<std::uint8_t, 3> green{10, 250, 20};
  EXPECT_EQ(pixel(frame, 200, 110), green) << "the left half stays in view";
  EXPECT_NE(pixel(frame, 260, 110), green) << "the right half is covered";
  // The cover has to be something painted over the marker. Merely leaving that half out would let
  // the background show through.
  EXPECT_NE(pixel(frame, 260, 110), pixel(background, 260, 110));
}

TEST(SyntheticCamera, blursAddsNoiseAndChangesTheLightAsScripted) {
  SyntheticScript script = quietScript({cornersMarker(makeMarkerPicture(3, 200, 150), square(60, 50, 150))}, 4);
  SyntheticCamera clean(script);
  // One imaging keyframe per frame, each changing a single thing: nothing, blur 2, noise 6, then
  // gain 0.5 with offset 20. Each frame is rendered right on its keyframe, so no blending between
  // settings enters the measurements.
  script.imaging = {{0, 0, 0, 1, 0}, {1, 2.0f, 0, 1, 0}, {2, 0, 6.0f, 1, 0}, {3, 0, 0, 0.5f, 20.0f}};
  SyntheticCamera changed(script);
  ASSERT_TRUE(clean.open().ok());
  ASSERT_TRUE(changed.open().ok());
  const Picture base = clean.render(0);
  EXPECT_EQ(changed.render(0).pixels, base.pixels);
  EXPECT_LT(sharpness(changed.render(1)), 0.6 * sharpness(base));
  const Picture noisy = changed.render(2);
  double diff = 0;
  for (std::size_t i = 0; i < base.pixels.size(); ++i) diff += std::pow(noisy.pixels[i] - base.pixels[i], 2);
  // The root mean square difference from the noiseless frame estimates the noise's standard
  // deviation. The margin of 0.6 leaves room for rounding to bytes and for levels cut off at 0 and
  // 255.
  EXPECT_NEAR(std::sqrt(diff / static_cast<double>(base.pixels.size())), 6.0, 0.6);
  // Gain comes before offset: a level of 100 becomes 0.5 * 100 + 20 = 70, whereas adding the
  // offset first would give 60.
  EXPECT_NEAR(meanLevel(changed.render(3)), 0.5 * meanLevel(base) + 20.0, 1.5);
}

TEST(SyntheticCamera, endsAfterItsFramesAndRewindsWhenOpenedAgain) {
  SyntheticCamera camera(quietScript({}, 3));
  EXPECT_FALSE(camera.read().has_value()) << "nothing before open";
  ASSERT_TRUE(camera.open().ok());
  const Picture first = *camera.read();
  EXPECT_TRUE(camera.read().has_value());
  EXPECT_TRUE(camera.read().has_value());
  EXPECT_FALSE(camera.read().has_value());
  // Opening again after the end is what rewinds. nextFrame() is checked before the read below,
  // since reading moves it on.
  ASSERT_TRUE(camera.open().ok());
  EXPECT_EQ(camera.nextFrame(), 0);
  EXPECT_EQ(camera.read()->pixels, first.pixels);
  EXPECT_EQ(camera.frameSize(), (FrameSize{320, 240}));
  EXPECT_TRUE(camera.intrinsics().valid());
}

// Both scripts can be constructed; it is open() that turns them down, one for a marker whose
// picture has no pixels and one for a frame of zero width.
TEST(SyntheticCamera, refusesAScriptItCannotRender) {
  SyntheticScript script = quietScript({cornersMarker(Picture{}, square(0, 0, 10))});
  EXPECT_FALSE(SyntheticCamera(script).open().ok());
  script = quietScript({});
  script.width = 0;
  EXPECT_FALSE(SyntheticCamera(script).open().ok());
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct PlacementCase {
  const char* name;
  Placement placement;
};

class SyntheticPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SyntheticPlacement, coversTheRequestedShareOfTheFrameWhereAsked) {
  const Placement& p = GetParam().placement;
  const CameraIntrinsics k = CameraIntrinsics::fromFieldOfView(640, 480);
  // Places the marker and projects it back with the same intrinsics and the same 1 by 0.75 size.
  // Different sizes in the two calls would make the area check meaningless.
  const std::array<Vec2, 4> c = projectMarker(placeMarker(p, k, 640, 480, 1.0f, 0.75f), k, 1.0f, 0.75f);
  double area = 0;
  // Shoelace formula, where % 4 joins the last corner to the first. Clockwise corners with y
  // downwards give a positive area. A quarter of 640 by 480 is 76800 pixels, so the tolerance is
  // 768.
  for (int i = 0; i < 4; ++i) area += 0.5 * (c[i].x * c[(i + 1) % 4].y - c[(i + 1) % 4].x * c[i].y);
  EXPECT_NEAR(area / (640.0 * 480.0), p.areaFraction, 0.01 * p.areaFraction);
  // Perspective keeps the centre where the diagonals cross.
  const Vec2 d1 = c[2] - c[0], d2 = c[3] - c[1], w = c[1] - c[0];
  // Solves c[0] + t * d1 = c[1] + s * d2 by taking the cross product with d2, which removes s. For
  // a unit square this is 1 / 2. The diagonals of a convex quadrilateral are never parallel, so
  // the divisor is not zero.
  const float t = (w.x * d2.y - w.y * d2.x) / (d1.x * d2.y - d1.y * d2.x);
  const Vec2 middle = c[0] + t * d1;
  // With pixel centres at integers the frame spans -0.5 to 639.5, so a centre of 0.5 lies at 319.5
  // and not at 320.
  EXPECT_LT(glm::distance(middle, Vec2(p.centre.x * 640 - 0.5f, p.centre.y * 480 - 0.5f)), 0.01f);
  // A turned tilt axis or a roll would make another edge the far one, so only a plain tilt can be
  // judged by its top and bottom edges.
  if (p.tiltDegrees > 0 && p.tiltAxisDegrees == 0 && p.rollDegrees == 0) {
    // The top edge leans away, so it looks shorter than the bottom one.
    EXPECT_LT(glm::distance(c[0], c[1]), 0.95f * glm::distance(c[3], c[2]));
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, SyntheticPlacement,
                         ::testing::Values(PlacementCase{"centredQuarter", {0.25f, 0, 0, 0, {0.5f, 0.5f}}},
                                           PlacementCase{"smallInACorner", {0.05f, 0, 0, 0, {0.2f, 0.25f}}},
                                           PlacementCase{"topLeansAway", {0.25f, 50, 0, 0, {0.5f, 0.5f}}},
                                           PlacementCase{"steepAndTurned", {0.4f, 65, 120, 30, {0.55f, 0.45f}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Generated pictures -------------------------------------------------------------------

TEST(SyntheticPictures, makeTheSamePictureForTheSameSeedAndAnotherForAnother) {
  const Picture a = makeMarkerPicture(9, 200, 100);
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(a.channels, 3);
  EXPECT_EQ(a.width, 200);
  EXPECT_EQ(a.pixels, makeMarkerPicture(9, 200, 100).pixels);
  EXPECT_NE(a.pixels, makeMarkerPicture(10, 200, 100).pixels);
  // Bytes can spread by at most 127.5, when half are 0 and half are 255, so 30 is a good part of
  // the range.
  EXPECT_GT(greySpread(a), 30.0) << "markers are contrasty";
  const Picture bg = makeBackgroundPicture(9, 320, 240);
  EXPECT_EQ(bg.pixels, makeBackgroundPicture(9, 320, 240).pixels);
  EXPECT_GT(greySpread(bg), 10.0) << "backgrounds are textured, not plain";
  // Asks for detail between adjoining pixels. A smooth ramp from 0 to 255 across 320 pixels would
  // score only about 0.8.
  EXPECT_GT(sharpness(bg), 1.0);
}

// --- Stills and captures ------------------------------------------------------------------

TEST(StillsFolderSource, givesEveryStillInNameOrderAsRgbAndSkipsWhatItCannotDecode) {
  TempFolder folder;
  // b.png is written before a.png so that the order of creation cannot pass for the order of
  // names.
  ASSERT_TRUE(writeStill((folder / "b.png").string(), solid(40, 30, 0, 200, 0)).ok());
  ASSERT_TRUE(writeStill((folder / "a.png").string(), solid(40, 30, 200, 0, 0)).ok());
  ASSERT_TRUE(writeStill((folder / "c.jpg").string(), solid(64, 48, 0, 0, 200)).ok());
  std::ofstream((folder / "b2.png").string()) << "broken";
  std::ofstream((folder / "notes.txt").string()) << "not a still";

  StillsFolderSource source(folder.str());
  ASSERT_TRUE(source.open().ok());
  // Files are listed by extension before being decoded: the broken b2.png counts here, notes.txt
  // does not.
  EXPECT_EQ(source.files().size(), 4u);
  std::vector<std::array<std::uint8_t, 3>> colours;
  std::vector<std::string> names;
  // An undecodable still must not end this loop, because an empty read means the end of the
  // folder. The source passes over b2.png and goes on to c.jpg.
  while (auto frame = source.read()) {
    colours.push_back(pixel(*frame, 5, 5));
    names.push_back(std::filesystem::path(source.currentFile()).filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "c.jpg"}));
  ASSERT_EQ(colours.size(), 3u);
  // Exact because PNG is lossless. OpenCV's native BGR order would show up here as (0, 0, 200).
  EXPECT_EQ(colours[0], (std::array<std::uint8_t, 3>{200, 0, 0}));
  EXPECT_EQ(colours[1], (std::array<std::uint8_t, 3>{0, 200, 0}));
  // JPEG is lossy, so the blue still is compared within a margin.
  EXPECT_NEAR(colours[2][2], 200, 6);
  EXPECT_LT(colours[2][0], 10);
  ASSERT_EQ(source.skipped().size(), 1u);
  EXPECT_THAT(source.skipped()[0], ::testing::EndsWith("b2.png"));
  // The size follows the frame read last, 64 by 48, and not the first still's 40 by 30.
  EXPECT_EQ(source.frameSize(), (FrameSize{64, 48}));
  // The middle of 64 columns with centres at integers is (64 - 1) / 2 = 31.5.
  EXPECT_FLOAT_EQ(source.intrinsics().cx, 31.5f);
}

TEST(StillsFolderSource, refusesAMissingOrEmptyFolder) {
  TempFolder folder;
  const Status missing = StillsFolderSource((folder / "nowhere").string()).open();
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.error(), ::testing::HasSubstr("nowhere"));
  std::ofstream((folder / "readme.txt").string()) << "no stills here";
  EXPECT_FALSE(StillsFolderSource(folder.str()).open().ok());
}

TEST(VideoCaptureSource, readsANumberedPictureSequenceInOrderAsRgb) {
  TempFolder folder;
  const std::uint8_t levels[] = {30, 120, 210};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(writeStill((folder / ("frame_00" + std::to_string(i) + ".png")).string(),
                           solid(32, 24, levels[i], 0, 255 - levels[i]))
                    .ok());
  // OpenCV expands the printf pattern to frame_000.png, frame_001.png and so on. The names written
  // above match it only while i has one digit.
  VideoCaptureSource source((folder / "frame_%03d.png").string());
  ASSERT_TRUE(source.open().ok());
  for (int i = 0; i < 3; ++i) {
    const std::optional<Picture> frame = source.read();
    ASSERT_TRUE(frame.has_value()) << "frame " << i;
    // Red and blue differ in every frame (30 and 225 in the first), so swapped channels would be
    // noticed. The cast is required because braces do not allow narrowing from int.
    EXPECT_EQ(pixel(*frame, 3, 3), (std::array<std::uint8_t, 3>{levels[i], 0, static_cast<std::uint8_t>(255 - levels[i])}));
  }
  EXPECT_FALSE(source.read().has_value());
  EXPECT_EQ(source.frameSize(), (FrameSize{32, 24}));
  source.setIntrinsics({100, 100, 16, 12});
  EXPECT_FLOAT_EQ(source.intrinsics().fx, 100.0f);
}

TEST(VideoCaptureSource, refusesAFileThatIsNotThere) {
  TempFolder folder;
  VideoCaptureSource source((folder / "missing.mp4").string());
  const Status s = source.open();
  ASSERT_FALSE(s.ok());
  EXPECT_THAT(s.error(), ::testing::HasSubstr("missing.mp4"));
  // After a failed open, reading must give an empty result just as it does at the end of a
  // capture.
  EXPECT_FALSE(source.read().has_value());
}

}  // namespace
}  // namespace qm::test
