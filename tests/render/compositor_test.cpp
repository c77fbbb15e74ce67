// What the compositor draws: the camera image, content under its pose through the
// tracker's camera, meshes with depth and textures, and the screen UI on top. Pixels are
// compared inside and outside the places where things must land.
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "desktop/device/DesktopDevice.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/store/DesktopFiles.h"
#include "render/Compositor.h"
#include "support/FrameDriver.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "services/tracking/ImageTrackingEngine.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace qm::test {
namespace {

using Rgb = std::array<int, 3>;

// Films as the plain camera image whenever a test gives no script, so a pixel still at this colour
// means that nothing was drawn there. Its three channels differ, which lets a half blend be told
// from either side.
constexpr Rgb kBackground{40, 80, 120};

// A negative alpha makes a three-channel picture. Zero or more makes a four-channel one with that
// alpha in each pixel, so 0 means fully clear and not "no alpha".
Picture solid(int w, int h, Rgb c, int alpha = -1) {
  Picture p;
  p.width = w;
  p.height = h;
  p.channels = alpha < 0 ? 3 : 4;
  for (int i = 0; i < w * h; ++i) {
    for (int k = 0; k < 3; ++k) p.pixels.push_back(static_cast<std::uint8_t>(c[k]));
    if (alpha >= 0) p.pixels.push_back(static_cast<std::uint8_t>(alpha));
  }
  return p;
}

// Four blocks, so that a flip or a turn shows.
constexpr Rgb kTopLeft{230, 30, 30}, kTopRight{30, 220, 30}, kBottomLeft{30, 30, 230}, kBottomRight{240, 240, 240};
// Halves are split by integer division, so with side 64 the columns and rows 0 to 31 are left and
// top. The picture starts as solid RGB, which is why the index steps by 3.
PicturePtr quadrants(int side = 64) {
  auto p = std::make_shared<Picture>(solid(side, side, kTopLeft));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const Rgb c = y < side / 2 ? (x < side / 2 ? kTopLeft : kTopRight) : (x < side / 2 ? kBottomLeft : kBottomRight);
      for (int k = 0; k < 3; ++k) p->pixels[(y * side + x) * 3 + k] = static_cast<std::uint8_t>(c[k]);
    }
  return p;
}

// Rounds to the nearest pixel and reads three bytes per pixel, so it fits RGB frames only. A point
// outside gives -1 in each channel: at tolerance 0 that matches no real colour, but from tolerance
// 1 up it counts as close to black.
Rgb at(const Picture& f, Vec2 pixel) {
  const int x = static_cast<int>(std::lround(pixel.x)), y = static_cast<int>(std::lround(pixel.y));
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return {-1, -1, -1};
  const std::uint8_t* p = &f.pixels[(static_cast<std::size_t>(y) * f.width + x) * 3];
  return {p[0], p[1], p[2]};
}

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 6) {
  // Each channel must be within the tolerance by itself; differences are not summed. The first
  // channel that fails ends the check and reports both colours.
  for (int k = 0; k < 3; ++k)
    if (std::abs(got[k] - want[k]) > tolerance)
      return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want ("
                                           << want[0] << ", " << want[1] << ", " << want[2] << ")";
  return ::testing::AssertionSuccess();
}

// A world with a camera that films a plain background (or the script it is given), its
// tracking engine, and the compositor drawing at the device's screen size.
struct Stage {
  // Members are built in this order and destroyed in reverse. The log comes first because the
  // capture and the device take it when they are built, and the driver's world must exist before
  // the tracking engine and the compositor that are given it.
  DebugLog log;
  LogCapture capture{log};
  FrameDriver driver{1.0 / 30.0};
  DesktopDevice device{log};
  TempFolder folder;
  DesktopFiles files{folder.str()};
  OpenCvPictures pictures;
  // Does not own the camera: the constructor hands ownership to the tracking engine, so use this
  // only while that engine lives.
  SyntheticCamera* camera = nullptr;
  std::unique_ptr<ImageTrackingEngine> tracking;
  std::unique_ptr<Compositor> compositor;

  // Width and height count only when no script is given; a script brings its own size, so tests
  // with one pass 0, 0. Without an explicit screen the device takes the camera image's size, and
  // camera pixels and screen pixels are then the same.
  explicit Stage(int width = 320, int height = 240, std::optional<SyntheticScript> script = std::nullopt,
                 ScreenSize screen = {}) {
    SyntheticScript s;
    if (script) {
      s = *script;
    } else {
      s.width = width;
      s.height = height;
      // Far more frames than a test here runs, so the script's length plays no part in the
      // results.
      s.frameCount = 100000;
      s.background = solid(width, height, kBackground);
    }
    auto cam = std::make_unique<SyntheticCamera>(s);
    // Taken before the move below, after which cam is empty.
    camera = cam.get();
    tracking = std::make_unique<ImageTrackingEngine>(driver.world(), log, files, pictures, std::move(cam));
    tracking->start();
    device.setScreenSize(screen.width > 0 ? screen : ScreenSize{s.width, s.height});
    compositor = std::make_unique<Compositor>(driver.world(), screenSizeOf(device), log.writer());
    // The function captures this and asks the tracking engine for its view when called, so a Stage
    // has to stay where it was built. Its declared destructor and its unique_ptr members already
    // rule out moving and copying.
    compositor->setCamera([this] { return tracking->cameraView(); });
  }
  ~Stage() {
    // The compositor goes first because its camera function reads the tracking engine. The world
    // both were built on belongs to the driver, which is destroyed after this body.
    compositor.reset();
    tracking.reset();
  }

  World& world() { return driver.world(); }
  // Each call runs the world on by one frame, so changes made to objects since the last call show
  // in the result. Finish with one returned picture before calling again; a test that compares
  // several frames keeps their shared pointers instead.
  const Picture& frame() {
    driver.runFrames(1);
    return *compositor->finishedFrame();
  }
  // Pinhole projection from camera space to camera image pixels. Engine y points up and pixel rows
  // count down, hence the minus: (0, -0.5, 2.5) lands 0.2 * fy below cy. The depth must be above
  // zero, and the result is a screen pixel only when screen and camera image have the same size.
  Vec2 project(Vec3 p) const {
    const CameraIntrinsics k = tracking->intrinsics();
    return {k.cx + k.fx * p.x / p.z, k.cy - k.fy * p.y / p.z};
  }

  // A world-space canvas whose rect (w by h units, centred) carries an Image, placed in
  // camera space: with no turn its face looks back at the camera.
  Image& plane(Vec3 position, Vec3 euler, Vec2 size, PicturePtr picture, SceneObject* parent = nullptr) {
    // With a parent, the position and angles set below are relative to it; without one they are in
    // world space, which the tests treat as the camera's space.
    SceneObject& o = parent ? parent->createChild("Plane") : world().createObject("Plane");
    o.addComponent<Canvas>().renderMode = RenderMode::WorldSpace;
    o.addComponent<RectTransform>().sizeDelta = size;
    o.transform().setLocalPosition(position);
    o.transform().setLocalEulerAngles(euler);
    Image& image = o.addComponent<Image>();
    image.picture = std::move(picture);
    return image;
  }

  // Leaves the render mode at its default, unlike plane(), and gives the canvas a RectTransform
  // for its elements to be anchored in.
  SceneObject& screenCanvas(int sortingOrder = 0) {
    SceneObject& o = world().createObject("Canvas");
    o.addComponent<Canvas>().sortingOrder = sortingOrder;
    o.addComponent<RectTransform>();
    return o;
  }
  // A screen element between two corners given as shares of the screen.
  SceneObject& element(SceneObject& canvas, Vec2 from, Vec2 to) {
    SceneObject& o = canvas.createChild("Element");
    RectTransform& rt = o.addComponent<RectTransform>();
    rt.anchorMin = from;
    rt.anchorMax = to;
    // With no extra size the rectangle is exactly the span between the anchors: from {0.25, 0} to
    // {0.5, 1} on a 320 by 240 screen is columns 80 to 160 at full height.
    rt.sizeDelta = {0, 0};
    return o;
  }
};

// Screen and camera image have the same size here, so nothing is scaled and the pixels can be
// compared byte for byte, without a tolerance.
TEST(Compositor, whereNothingIsDrawnTheCameraImageShowsAsItIs) {
  Stage s;
  const Picture& f = s.frame();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 240);
  ASSERT_EQ(f.channels, 3);
  EXPECT_EQ(f.pixels, s.tracking->currentFrame()->pixels);
}

TEST(Compositor, aCameraImageOfAnotherShapeCoversTheScreenCentredAndCut) {
  // Left half dark, right half light; a 2:1 screen takes the image at twice its size and
  // cuts its top and bottom.
  SyntheticScript script;
  script.width = 160;
  script.height = 120;
  script.frameCount = 10;
  Picture halves = solid(160, 120, {10, 10, 10});
  for (int y = 0; y < 120; ++y)
    for (int x = 80; x < 160; ++x)
      for (int k = 0; k < 3; ++k) halves.pixels[(y * 160 + x) * 3 + k] = 250;
  script.background = halves;
  // Covering 640 by 320 with a 160 by 120 image takes the larger scale, 640 / 160 = 4. The image
  // becomes 640 by 480, and 80 rows are cut at the top and 80 at the bottom.
  Stage s(0, 0, script, {640, 320});
  const Picture& f = s.frame();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 320);
  // Divided by the scale of 4, screen column 300 is image column 75, in the dark half, and column
  // 340 is image column 85, in the light one. The seam therefore lies near the middle of the
  // screen.
  EXPECT_TRUE(near(at(f, {300, 10}), {10, 10, 10}));
  EXPECT_TRUE(near(at(f, {340, 310}), {250, 250, 250}));
  // The screen's camera sees what is drawn: its field of view is the image's, cut.
  SceneObject& cam = s.world().createObject("Camera");
  cam.setTag(kMainCameraTag);
  Camera& camera = cam.addComponent<Camera>();
  // The frame checked above was drawn before this camera object existed, so one more is run before
  // its values are read.
  s.frame();
  const CameraIntrinsics k = s.tracking->intrinsics();
  // In screen pixels the focal length is 4 * fy and half the screen's height is 160, which gives
  // the vertical angle after the cut. The whole image would have 240 in place of 160.
  EXPECT_NEAR(camera.fieldOfView, glm::degrees(2 * std::atan(160.0f / (4 * k.fy))), 0.01f);
  EXPECT_EQ(camera.screenSize(), Vec2(640, 320));
}

struct PoseCase {
  // Becomes part of the test's name, so it may hold only letters and digits, as GoogleTest
  // requires.
  const char* name;
  Vec3 position;
  Vec3 euler;
};

class ImagePlanePose : public ::testing::TestWithParam<PoseCase> {};

TEST_P(ImagePlanePose, coversExactlyItsProjectedQuadTheRightWayUp) {
  Stage s;
  const PoseCase& c = GetParam();
  // The plane is 1.0 by 0.6 units, so its edges lie at 0.5 and 0.3 from its centre and its
  // quadrant centres at 0.25 and 0.15.
  Image& image = s.plane(c.position, c.euler, {1.0f, 0.6f}, quadrants());
  const Picture& f = s.frame();
  const Transform& t = image.transform();
  // The expected pixel comes from the plane's transform and the pinhole formula, not from the
  // compositor, so the drawing is checked against separate arithmetic.
  auto pixelOf = [&](Vec2 local) { return s.project(t.transformPoint(Vec3(local, 0))); };
  // Quadrant centres: the picture's top is the plane's +y, its left the plane's -x.
  EXPECT_TRUE(near(at(f, pixelOf({-0.25f, 0.15f})), kTopLeft)) << "top left";
  EXPECT_TRUE(near(at(f, pixelOf({0.25f, 0.15f})), kTopRight)) << "top right";
  EXPECT_TRUE(near(at(f, pixelOf({-0.25f, -0.15f})), kBottomLeft)) << "bottom left";
  EXPECT_TRUE(near(at(f, pixelOf({0.25f, -0.15f})), kBottomRight)) << "bottom right";
  // Just inside each edge the picture, just outside the camera image.
  const Vec2 centre = pixelOf({0, 0});
  // Each point is the middle of an edge, and the steps of 3 pixels run along the line from the
  // projected centre. Two quadrant colours meet at these points, so inside it is enough that the
  // pixel differs from the background; outside it must match it closely.
  for (Vec2 edge : {Vec2(0.5f, 0), Vec2(-0.5f, 0), Vec2(0, 0.3f), Vec2(0, -0.3f)}) {
    const Vec2 onEdge = pixelOf(edge);
    const Vec2 out = glm::normalize(onEdge - centre);
    EXPECT_FALSE(near(at(f, onEdge - out * 3.0f), kBackground, 20)) << "inside the edge at " << edge.x << ", " << edge.y;
    EXPECT_TRUE(near(at(f, onEdge + out * 3.0f), kBackground, 2)) << "outside the edge at " << edge.x << ", " << edge.y;
  }
}

// One pose has no turn, one turns about a single axis, and the last combines all three angles,
// where the order in which they are applied matters too.
INSTANTIATE_TEST_SUITE_P(Poses, ImagePlanePose,
                         ::testing::Values(PoseCase{"facingTheCamera", {0.1f, -0.05f, 2.5f}, {0, 0, 0}},
                                           PoseCase{"tiltedBackwards", {0, 0, 2.2f}, {40, 0, 0}},
                                           PoseCase{"turnedAndRolled", {-0.2f, 0.1f, 2.6f}, {20, 35, 15}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Compositor, aPlaneCutByTheNearPlaneDrawsOnlyWhatIsInFrontOfTheCamera) {
  Stage s;
  // Lying along the view, from behind the camera to 3 units ahead, below the eye.
  s.plane({0, -0.5f, 1.0f}, {90, 0, 0}, {1.0f, 4.0f}, quadrants());
  // The plane runs from z = -1 to z = 3. The sample below lies at 2.9, just inside the far end,
  // and at x = 0, where the two top quadrants meet, so either colour passes.
  const Picture& f = s.frame();
  // The far end (its top, the picture's top rows) shows near the horizon; the image's top
  // half, above the horizon, is untouched.
  EXPECT_TRUE(near(at(f, {160, s.project({0, -0.5f, 2.9f}).y + 2}), kTopLeft, 40) ||
              near(at(f, {160, s.project({0, -0.5f, 2.9f}).y + 2}), kTopRight, 40));
  // Points behind the camera are what could spoil these rows: dividing by a negative depth turns
  // the picture over. For the near end at y = -0.5, z = -1 the formula gives 0.5 * fy above the
  // centre, where nothing may appear.
  for (int y = 0; y < 110; y += 10) EXPECT_TRUE(near(at(f, {160, float(y)}), kBackground, 0)) << y;
}

struct BlendCase {
  const char* name;
  int alpha;  // of the picture; -1: an RGB picture
  ImageMaterial material;
  // Goes into the Image's own colour, separate from the alpha stored in the picture, so a case can
  // set either one alone.
  float colourAlpha;
  Rgb expected;
};

class ImageMaterials : public ::testing::TestWithParam<BlendCase> {};

TEST_P(ImageMaterials, blendOnlyWithTheTransparentMaterial) {
  const BlendCase& c = GetParam();
  Stage s;
  // Straight ahead at depth 2, the plane covers the middle of the view, so the centre pixel
  // sampled below is well away from its edges.
  Image& image = s.plane({0, 0, 2}, {0, 0, 0}, {1, 1}, std::make_shared<Picture>(solid(8, 8, {250, 0, 0}, c.alpha)));
  image.material = c.material;
  image.color.a = c.colourAlpha;
  EXPECT_TRUE(near(at(s.frame(), {160, 120}), c.expected, 3));
}

// With the transparent material the weight is picture alpha times colour alpha. For 128 / 255,
// about 0.5, red is 250 * 0.5 + 40 * 0.5 = 145, green 80 * 0.5 = 40 and blue 120 * 0.5 = 60. Clear
// red under the default material still comes out solid, and a picture without an alpha channel
// counts as opaque.
INSTANTIATE_TEST_SUITE_P(
    Materials, ImageMaterials,
    ::testing::Values(BlendCase{"transparentHalfAlphaBlends", 128, ImageMaterial::Transparent, 1, {145, 40, 60}},
                      BlendCase{"transparentClearShowsTheCamera", 0, ImageMaterial::Transparent, 1, kBackground},
                      BlendCase{"colourAlphaMultipliesIn", 255, ImageMaterial::Transparent, 0.5f, {145, 40, 60}},
                      BlendCase{"defaultIgnoresAlpha", 0, ImageMaterial::Default, 1, {250, 0, 0}},
                      BlendCase{"rgbWithTransparentIsOpaque", -1, ImageMaterial::Transparent, 1, {250, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct HiddenCase {
  const char* name;
  // Runs on an image that has already been drawn once, so each way has to take effect on live
  // content.
  std::function<void(Image&)> hide;
};

class HiddenContent : public ::testing::TestWithParam<HiddenCase> {};

TEST_P(HiddenContent, isNotDrawn) {
  Stage s;
  SceneObject& root = s.world().createObject("ContentRoot");
  Image& image = s.plane({0, 0, 2}, {0, 0, 0}, {1, 1}, quadrants(), &root);
  // Proves that the plane shows before it is hidden; otherwise the comparison below could pass
  // with nothing ever drawn.
  ASSERT_FALSE(near(at(s.frame(), {160, 120}), kBackground, 20));
  GetParam().hide(image);
  EXPECT_EQ(s.frame().pixels, s.tracking->currentFrame()->pixels);
}

// The case of the inactive parent needs the ContentRoot object the test puts above the plane.
// Behind the camera, (0, 0, -2) still projects to the centre pixel, because 0 / -2 is 0, so only a
// check of depth keeps it off the screen.
INSTANTIATE_TEST_SUITE_P(
    Ways, HiddenContent,
    ::testing::Values(HiddenCase{"itsObjectInactive", [](Image& i) { i.object().setActive(false); }},
                      HiddenCase{"aParentInactive", [](Image& i) { i.object().parent()->setActive(false); }},
                      HiddenCase{"theImageDisabled", [](Image& i) { i.setEnabled(false); }},
                      HiddenCase{"itsCanvasDisabled", [](Image& i) { i.object().getComponent<Canvas>()->setEnabled(false); }},
                      HiddenCase{"fillAmountZero", [](Image& i) { i.setFillAmount(0); }},
                      HiddenCase{"behindTheCamera", [](Image& i) { i.transform().setLocalPosition({0, 0, -2}); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Compositor, contentMadeForAMarkerSitsOnTheMarkerTheCameraSees) {
  // A real marker filmed at an angle; the plane is built as the AR scene builds one, on the
  // found target: face up in the target's frame, one unit wide, as tall as the marker.
  SyntheticScript script;
  script.width = 640;
  script.height = 480;
  script.frameCount = 1000;
  SyntheticMarker marker;
  marker.picture = makeMarkerPicture(3, 400, 300);
  MarkerKeyframe key;
  // The last two arguments, 1.0 and 0.75, keep the shape of the 400 by 300 picture, and the target
  // below is made one unit wide to agree with them.
  key.pose = placeMarker({0.3f, 25, 30, 10, {0.45f, 0.55f}}, CameraIntrinsics::fromFieldOfView(640, 480), 640, 480,
                         1.0f, 0.75f);
  marker.keyframes = {key};
  script.markers.push_back(marker);
  Stage s(0, 0, script);
  auto made = s.tracking->createImageTargetFromPicture(marker.picture, 1.0f, "poster");
  ASSERT_TRUE(made) << made.error();
  SceneObject& target = **made;
  s.driver.runFrames(10);
  // Stops here if the marker was not found, so a tracking failure is not mistaken for a drawing
  // one.
  ASSERT_EQ(target.getComponent<ImageTarget>()->status(), TrackingStatus::Tracked);

  SceneObject& canvas = target.createChild("Canvas");
  // A plane without a turn stands upright in its parent's frame; 90 degrees about x lays it flat
  // on the target. The plane below adds no turn of its own.
  canvas.transform().setLocalEulerAngles({90, 0, 0});
  s.plane({0, 0, 0}, {0, 0, 0}, {1.0f, 0.75f}, std::make_shared<Picture>(solid(4, 4, {255, 0, 255})), &canvas);
  const Picture& f = s.frame();
  // The corners come from the synthetic camera's record of what it filmed, not from the tracker's
  // estimate, so an error in either the pose or the drawing shows up here.
  const auto& corners = s.camera->truth()[0].corners;
  Vec2 centre(0);
  for (Vec2 c : corners) centre += c * 0.25f;
  for (Vec2 c : corners) {
    // Steps 6 pixels from each corner along the line to the centre. Inside must be magenta and
    // outside must not be, so the drawn corner may stray from the filmed one by only a few pixels.
    const Vec2 in = glm::normalize(centre - c);
    EXPECT_TRUE(near(at(f, c + in * 6.0f), {255, 0, 255}, 2)) << "inside the corner at " << c.x << ", " << c.y;
    EXPECT_FALSE(near(at(f, c - in * 6.0f), {255, 0, 255}, 60)) << "outside the corner at " << c.x << ", " << c.y;
  }
}

TEST(Compositor, aTargetsOwnPictureIsNeverDrawn) {
  SyntheticScript script;
  script.frameCount = 1000;
  SyntheticMarker marker;
  marker.picture = makeMarkerPicture(5, 400, 300);
  MarkerKeyframe key;
  key.pose = placeMarker({0.3f, 20, 0, 0, {0.5f, 0.5f}}, CameraIntrinsics::fromFieldOfView(640, 480), 640, 480, 1.0f, 0.75f);
  marker.keyframes = {key};
  script.markers.push_back(marker);
  Stage s(0, 0, script);
  auto made = s.tracking->createImageTargetFromPicture(marker.picture, 1.0f, "poster");
  ASSERT_TRUE(made);
  s.driver.runFrames(10);
  // The target has to be tracked for the comparisons below to mean anything: an unfound target
  // would leave the camera image alone as well.
  ASSERT_EQ((*made)->getComponent<ImageTarget>()->status(), TrackingStatus::Tracked);
  // With the hider and without it: only the camera's own view of the marker shows.
  EXPECT_EQ(s.frame().pixels, s.tracking->currentFrame()->pixels);
  s.tracking->attachPictureHider(**made);
  EXPECT_EQ(s.frame().pixels, s.tracking->currentFrame()->pixels);
}

// --- meshes

std::shared_ptr<Mesh> triangleMesh(const std::array<Vec3, 3>& corners, Vec4 colour, bool doubleSided = false) {
  auto material = std::make_shared<MeshMaterial>();
  material->baseColor = colour;
  // Without lighting the base colour reaches the frame unchanged, which lets the tests compare it
  // with a tolerance of 1.
  material->unlit = true;
  material->doubleSided = doubleSided;
  MeshPrimitive p;
  p.positions.assign(corners.begin(), corners.end());
  // The order of the corners passed in is the winding, and so decides which side is the front.
  p.indices = {0, 1, 2};
  p.material = material;
  auto mesh = std::make_shared<Mesh>();
  mesh->primitives.push_back(p);
  return mesh;
}

// The object has no parent, so its position is in the same space that project() takes.
MeshRenderer& addMesh(Stage& s, std::shared_ptr<const Mesh> mesh, Vec3 position = {0, 0, 0}) {
  SceneObject& o = s.world().createObject("Model");
  o.transform().setLocalPosition(position);
  MeshRenderer& r = o.addComponent<MeshRenderer>();
  r.meshes.push_back(std::move(mesh));
  return r;
}

// Counter-clockwise as the camera sees it: it faces the camera.
constexpr std::array<Vec3, 3> kFacing{Vec3(-0.5f, -0.4f, 0), Vec3(0.5f, -0.4f, 0), Vec3(0, 0.5f, 0)};

TEST(Compositor, theNearerOfTwoTrianglesHidesTheOtherWhicheverIsDrawnFirst) {
  for (bool nearFirst : {true, false}) {
    Stage s;
    const Vec3 nearAt(0.1f, 0, 2.0f), farAt(-0.1f, 0, 3.0f);
    if (nearFirst) addMesh(s, triangleMesh(kFacing, {1, 0, 0, 1}), nearAt);
    addMesh(s, triangleMesh(kFacing, {0, 0, 1, 1}), farAt);
    if (!nearFirst) addMesh(s, triangleMesh(kFacing, {1, 0, 0, 1}), nearAt);
    const Picture& f = s.frame();
    // x = 0 and y = 0 project to the image centre at any depth, and both triangles cover that
    // point, so depth alone decides the colour.
    EXPECT_TRUE(near(at(f, s.project({0.0f, 0, 2.5f})), {255, 0, 0}, 1)) << "near first: " << nearFirst;
    // Where only the far one is.
    EXPECT_TRUE(near(at(f, s.project({-0.1f - 0.4f, -0.3f, 3.0f})), {0, 0, 255}, 1)) << "near first: " << nearFirst;
  }
}

TEST(Compositor, aTriangleSeenFromBehindIsCulledUnlessDoubleSided) {
  // Swapping the last two corners reverses the winding and leaves the shape as it was, so the same
  // pixel would be covered if the back were drawn.
  const std::array<Vec3, 3> away{kFacing[0], kFacing[2], kFacing[1]};
  for (bool doubleSided : {false, true}) {
    Stage s;
    addMesh(s, triangleMesh(away, {1, 1, 0, 1}, doubleSided), {0, 0, 2});
    EXPECT_EQ(near(at(s.frame(), {160, 120}), {255, 255, 0}, 1), doubleSided) << "double sided: " << doubleSided;
  }
}

TEST(Compositor, aTexturedQuadShowsItsTextureTheRightWayUp) {
  Stage s;
  auto material = std::make_shared<MeshMaterial>();
  material->baseColorTexture = quadrants(16);
  material->unlit = true;
  MeshPrimitive p;
  // uv (0, 0) is the texture's top left.
  p.positions = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}};
  p.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The corners are listed clockwise from the top left, so the indices go round the other way: 0,
  // 2, 1 and 0, 3, 2 are both counter-clockwise as the camera sees them, and neither half is
  // culled.
  p.indices = {0, 2, 1, 0, 3, 2};
  p.material = material;
  auto mesh = std::make_shared<Mesh>();
  mesh->primitives.push_back(p);
  addMesh(s, mesh, {0, 0, 2});
  const Picture& f = s.frame();
  EXPECT_TRUE(near(at(f, s.project({-0.25f, 0.25f, 2})), kTopLeft, 2));
  EXPECT_TRUE(near(at(f, s.project({0.25f, 0.25f, 2})), kTopRight, 2));
  EXPECT_TRUE(near(at(f, s.project({-0.25f, -0.25f, 2})), kBottomLeft, 2));
  EXPECT_TRUE(near(at(f, s.project({0.25f, -0.25f, 2})), kBottomRight, 2));
}

TEST(Compositor, aLitFaceTurnedFromTheLightIsDarkerThanOneFacingIt) {
  Stage s;
  // Only the normal differs between the two faces. Both keep the winding of kFacing, so the one
  // whose normal points away from the light is shaded darker but not culled.
  auto lit = [&](Vec3 normal, Vec3 position) {
    auto mesh = triangleMesh(kFacing, {1, 1, 1, 1});
    auto& p = mesh->primitives[0];
    // The primitive offers its material as const, but triangleMesh created it as a changeable
    // object, and a new one on each call, so switching lighting on here affects this mesh alone.
    std::const_pointer_cast<MeshMaterial>(p.material)->unlit = false;
    p.normals.assign(3, normal);
    addMesh(s, mesh, position);
  };
  lit({0, 0, -1}, {-0.6f, 0, 3});            // towards the camera, and the light
  lit(glm::normalize(Vec3(0.6f, -0.6f, -0.5f)), {0.6f, 0, 3});  // away from the light
  const Picture& f = s.frame();
  const Rgb facing = at(f, s.project({-0.6f, 0, 3})), turned = at(f, s.project({0.6f, 0, 3}));
  // Red stands for all channels, as the base colour is white. The margin of 40 asks for a clear
  // difference in shade and not a rounding one.
  EXPECT_GT(facing[0], turned[0] + 40);
  EXPECT_GT(turned[0], 60) << "the ambient light still shows it";
}

TEST(Compositor, anImagePlaneInFrontOfAModelHidesIt) {
  Stage s;
  addMesh(s, triangleMesh(kFacing, {1, 1, 0, 1}), {0, 0, 3});
  // Seen from the camera, the lower edge at y = -0.1 and depth 2 lines up with y = -0.15 at depth
  // 3. The second sample, at y = -0.3, is therefore past the plane but still on the triangle.
  s.plane({0, 0, 2}, {0, 0, 0}, {0.2f, 0.2f}, std::make_shared<Picture>(solid(4, 4, {0, 200, 0})));
  const Picture& f = s.frame();
  EXPECT_TRUE(near(at(f, {160, 120}), {0, 200, 0}, 1));
  EXPECT_TRUE(near(at(f, s.project({0, -0.3f, 3})), {255, 255, 0}, 1));
}

// --- the screen UI

TEST(Compositor, aPanelCoversContentAndHigherSortingOrdersCoverLowerOnes) {
  Stage s;
  s.plane({0, 0, 2}, {0, 0, 0}, {2, 2}, std::make_shared<Picture>(solid(4, 4, {200, 0, 0})));
  SceneObject& top = s.screenCanvas(5);
  SceneObject& bottom = s.screenCanvas(1);  // made later, drawn first
  // On 320 columns blue covers 80 to 160 and green 0 to 160. Column 40 is green alone, column 120
  // has both and must show blue from order 5, and column 200 has neither, so the red plane
  // remains.
  s.element(top, {0.25f, 0}, {0.5f, 1}).addComponent<Image>().color = {0, 0, 1, 1};
  s.element(bottom, {0, 0}, {0.5f, 1}).addComponent<Image>().color = {0, 1, 0, 1};
  const Picture& f = s.frame();
  EXPECT_TRUE(near(at(f, {40, 120}), {0, 255, 0}, 1));
  EXPECT_TRUE(near(at(f, {120, 120}), {0, 0, 255}, 1));
  EXPECT_TRUE(near(at(f, {200, 120}), {200, 0, 0}, 1));
}

TEST(Compositor, fillAmountHalfCoversTheLeftHalfOfTheImage) {
  Stage s;
  SceneObject& canvas = s.screenCanvas();
  Image& image = s.element(canvas, {0, 0}, {1, 1}).addComponent<Image>();
  image.picture = quadrants(32);
  image.setFillAmount(0.5f);
  const Picture& f = s.frame();
  EXPECT_TRUE(near(at(f, {80, 60}), kTopLeft, 2));
  EXPECT_TRUE(near(at(f, {80, 180}), kBottomLeft, 2));
  // The fill cuts the picture at column 160 and does not squeeze it. A squeezed picture would
  // change to its right-hand colour at column 80, and this pixel would then be the top right
  // block's.
  EXPECT_TRUE(near(at(f, {152, 60}), kTopLeft, 2));
  EXPECT_TRUE(near(at(f, {164, 60}), kBackground, 0));
  EXPECT_TRUE(near(at(f, {240, 180}), kBackground, 0));
}

TEST(Compositor, aSliderFillsItsBarUpToItsValue) {
  Stage s;
  CompositorSettings look;
  SceneObject& canvas = s.screenCanvas();
  SceneObject& bar = s.element(canvas, {0, 0.4f}, {1, 0.6f});
  bar.addComponent<Image>().color = {0, 0, 0, 1};
  // A quarter of the 320 columns is 80, so the samples at 76 and 84 stand on either side of the
  // fill's end. The bar takes rows 96 to 144, which leaves row 60 to the camera image.
  bar.addComponent<Slider>().setValue(0.25f);
  const Picture& f = s.frame();
  // Stage builds its compositor without settings, so a default CompositorSettings holds the same
  // fill colour. Adding 0.5 before the cast rounds to the nearest byte.
  const Rgb fill{static_cast<int>(look.sliderFillColor.r * 255 + 0.5f), static_cast<int>(look.sliderFillColor.g * 255 + 0.5f),
                 static_cast<int>(look.sliderFillColor.b * 255 + 0.5f)};
  EXPECT_TRUE(near(at(f, {40, 120}), fill, 2));
  EXPECT_TRUE(near(at(f, {76, 120}), fill, 2));
  EXPECT_TRUE(near(at(f, {84, 120}), {0, 0, 0}, 0));
  EXPECT_TRUE(near(at(f, {300, 120}), {0, 0, 0}, 0));
  EXPECT_TRUE(near(at(f, {40, 60}), kBackground, 0));
}

// How many pixels of a region are close to a colour.
int count(const Picture& f, int x0, int x1, Rgb colour, int tolerance = 30) {
  // Scans the frame's full height over columns x0 up to but not including x1, so neighbouring
  // ranges such as 0 to 160 and 160 to 320 share no pixel.
  int n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = x0; x < x1; ++x) n += near(at(f, {float(x), float(y)}), colour, tolerance) ? 1 : 0;
  return n;
}

TEST(Compositor, richTextDrawsEachRunInItsColourAndAnyScript) {
  Stage s;
  SceneObject& canvas = s.screenCanvas();
  Text& text = s.element(canvas, {0, 0}, {1, 1}).addComponent<Text>();
  text.text = "<color=#FF0000>Привет</color>      <b><color=#00FF00>Κόσμε ✓ ü</color></b>";
  text.fontSize = 28;
  text.alignment = TextAnchor::MiddleCenter;
  const Picture& f = s.frame();
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(s.capture.lines().empty()) << s.capture.lines().front();
  // The centred line puts the red word left of column 160 and the green one right of it, with the
  // spaces between them around the middle. Each half must hold ink of its own colour and none of
  // the other's.
  EXPECT_GT(count(f, 0, 160, {255, 0, 0}), 60);
  EXPECT_EQ(count(f, 0, 160, {0, 255, 0}), 0);
  EXPECT_GT(count(f, 160, 320, {0, 255, 0}), 60);
  EXPECT_EQ(count(f, 160, 320, {255, 0, 0}), 0);
  // The mark-up itself is not shown: plain text of the same words draws the same ink.
  text.richText = false;
  text.text = "Привет";
  // With the mark-up gone, the text's own colour has to supply the red that is counted.
  text.color = {1, 0, 0, 1};
  EXPECT_GT(count(s.frame(), 0, 320, {255, 0, 0}), 60);
}

// The smallest box around the pixels of a frame close to a colour: left, top, right, bottom.
std::array<int, 4> inkBox(const Picture& f, Rgb colour) {
  // Starts inside out, so the first match sets all four sides. If nothing matches it stays that
  // way, with right and bottom at -1.
  std::array<int, 4> box{f.width, f.height, -1, -1};
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (near(at(f, {float(x), float(y)}), colour, 60))
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  return box;
}

TEST(Compositor, underlinedTextIsDrawnWithALineUnderItAndWithoutItsTags) {
  Stage s;
  SceneObject& canvas = s.screenCanvas();
  Text& text = s.element(canvas, {0, 0}, {1, 1}).addComponent<Text>();
  text.color = {1, 1, 1, 1};
  text.fontSize = 28;
  text.alignment = TextAnchor::MiddleCenter;
  // The letter m has no part below the baseline, so any ink lower than the plain word's must be
  // the underline.
  text.text = "mmmm";
  const auto plain = inkBox(s.frame(), {255, 255, 255});
  text.text = "<u>mmmm</u>";
  const auto underlined = inkBox(s.frame(), {255, 255, 255});
  // As wide as the word alone, so no tag is drawn as text; a line below its letters.
  EXPECT_NEAR(underlined[0], plain[0], 8);
  EXPECT_NEAR(underlined[2], plain[2], 8);
  EXPECT_GT(underlined[3], plain[3]);
}

TEST(Compositor, textWrapsInsideItsRectangle) {
  Stage s;
  SceneObject& canvas = s.screenCanvas();
  Text& text = s.element(canvas, {0.25f, 0}, {0.75f, 1}).addComponent<Text>();
  text.text = "one two three four five six seven eight nine ten";
  text.color = {1, 1, 1, 1};
  text.fontSize = 20;
  const Picture& f = s.frame();
  // The rectangle covers columns 80 to 240. The 4 columns on each side of it are left out of the
  // count, so a slight overhang of a glyph does not fail the test.
  EXPECT_EQ(count(f, 0, 76, {255, 255, 255}, 60), 0);
  EXPECT_EQ(count(f, 244, 320, {255, 255, 255}, 60), 0);
  EXPECT_GT(count(f, 80, 240, {255, 255, 255}, 60), 200);
}

TEST(Compositor, withoutItsFontTextIsLeftOutAndTheLogSaysWhy) {
  DebugLog log;
  LogCapture capture(log);
  FrameDriver driver;
  DesktopDevice device(log);
  device.setScreenSize({64, 48});
  CompositorSettings settings;
  settings.regularFont = "/no/such/font.ttf";
  // Built by hand because Stage offers no way to pass settings. No camera is set either, yet a
  // frame of the screen's size must still be finished.
  Compositor compositor(driver.world(), screenSizeOf(device), log.writer(), settings);
  SceneObject& canvas = driver.world().createObject("Canvas");
  canvas.addComponent<Canvas>();
  canvas.addComponent<RectTransform>();
  canvas.addComponent<Text>().text = "hello";
  driver.runFrames(1);
  EXPECT_TRUE(capture.mentions("/no/such/font.ttf"));
  ASSERT_NE(compositor.finishedFrame(), nullptr);
  EXPECT_EQ(compositor.finishedFrame()->width, 64);
}

TEST(Compositor, everyFinishedFrameIsAnnouncedAndKeptByItsReaders) {
  Stage s;
  // Holding the shared pointers keeps each announced frame alive after the compositor has moved on
  // to the next.
  std::vector<PicturePtr> seen;
  s.compositor->frameFinished.addListener([&](const PicturePtr& p) { seen.push_back(p); });
  s.frame();
  Image& image = s.plane({0, 0, 2}, {0, 0, 0}, {1, 1}, quadrants());
  s.frame();
  image.object().setActive(false);
  s.frame();
  ASSERT_EQ(seen.size(), 3u);
  // Compares pointers, not pixels: the announced picture and the finished frame are the same
  // object.
  EXPECT_EQ(seen.back(), s.compositor->finishedFrame());
  // A frame a reader holds is never drawn over.
  EXPECT_EQ(seen[0]->pixels, seen[2]->pixels);
  // The plane is there only in the second frame, so the first and third match and the second
  // differs. Had the compositor drawn all three into one buffer, the pointers would show the same
  // pixels and this check would fail.
  EXPECT_NE(seen[0]->pixels, seen[1]->pixels);
}

}  // namespace
}  // namespace qm::test
