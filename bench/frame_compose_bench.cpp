// One whole viewer frame on one core, at 1280 x 720 and at a phone camera's 640 x 480: the
// tracking engine following a marker on pre-filmed synthetic footage, and the compositor
// drawing the camera image, a playing alpha video on the marker (a new RGBA picture of the
// frame's size every frame), a small textured model and the screen UI. Counters give the
// median and 99th percentile frame in milliseconds; the compositing alone is measured
// beside. The compositor's pace (per draw, vertex, triangle and pixel) is measured on
// packages of one kind of cost each, beside what the package reader's budget estimates.
#include "FrameServices.h"
#include "engine/MeshRenderer.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "platform/Log.h"
#include "render/Compositor.h"
#include "support/FrameDriver.h"
#include "services/packages/GltfPackage.h"
#include "services/tracking/ImageTrackingEngine.h"
#include "baselines/OpenCvThreads.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

// Frames filmed once and played back in a loop, so that the frame pays for reading a
// camera frame (a copy) and not for rendering the synthetic scene.
class Footage final : public FrameSource {
 public:
  Footage(std::vector<Picture> frames, CameraIntrinsics k) : frames_(std::move(frames)), k_(k) {}
  Status open() override { return Status::success(); }
  std::optional<Picture> read() override { return frames_[next_++ % frames_.size()]; }
  CameraIntrinsics intrinsics() const override { return k_; }
  FrameSize frameSize() const override { return {frames_[0].width, frames_[0].height}; }

 private:
  std::vector<Picture> frames_;
  CameraIntrinsics k_;
  std::size_t next_ = 0;
};

const Picture& markerPicture() {
  static const Picture p = makeMarkerPicture(1, 640, 480);
  return p;
}

// A marker drifting and turning, filmed forwards then backwards so that the loop never jumps.
std::unique_ptr<Footage> film(int width, int height) {
  SyntheticScript s;
  s.width = width;
  s.height = height;
  s.frameCount = 60;
  s.background = makeBackgroundPicture(3, width, height);
  s.imaging = {{0, 0.5f, 2.0f, 1.0f, 0.0f}};
  const CameraIntrinsics k = CameraIntrinsics::fromFieldOfView(width, height);
  SyntheticMarker m;
  m.picture = markerPicture();
  for (int f = 0; f <= 60; f += 10) {
    Placement p;
    p.areaFraction = 0.22f;
    p.tiltDegrees = 25 + 8 * std::sin(0.1f * f);
    p.tiltAxisDegrees = 3.0f * f;
    p.centre = {0.5f + 0.05f * std::sin(0.08f * f), 0.5f + 0.04f * std::cos(0.1f * f)};
    MarkerKeyframe key;
    key.frame = f;
    key.pose = placeMarker(p, k, width, height, 1.0f, 0.75f);
    m.keyframes.push_back(key);
  }
  s.markers.push_back(m);
  SyntheticCamera camera(s);
  std::vector<Picture> frames;
  if (!camera.open().ok()) return nullptr;
  for (int f = 0; f < s.frameCount; ++f) frames.push_back(camera.render(f));
  for (int f = s.frameCount - 2; f > 0; --f) frames.push_back(frames[static_cast<std::size_t>(f)]);
  return std::make_unique<Footage>(std::move(frames), k);
}

// Video frames: a moving gradient with a soft round alpha, a few of them cycled.
std::vector<PicturePtr> videoFrames(int width, int height) {
  std::vector<PicturePtr> out;
  for (int i = 0; i < 4; ++i) {
    auto p = std::make_shared<Picture>();
    p->width = width;
    p->height = height;
    p->channels = 4;
    p->pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* px = &p->pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        const float dx = (x - width / 2.0f) / width, dy = (y - height / 2.0f) / height;
        px[0] = static_cast<std::uint8_t>((x + 40 * i) % 256);
        px[1] = static_cast<std::uint8_t>((y + 20 * i) % 256);
        px[2] = static_cast<std::uint8_t>(128 + 60 * i);
        px[3] = static_cast<std::uint8_t>(std::clamp(255.0f * (1.6f - 4.0f * (dx * dx + dy * dy)), 0.0f, 255.0f));
      }
    out.push_back(p);
  }
  return out;
}

std::shared_ptr<Mesh> texturedSphere(int rings, int segments) {
  auto material = std::make_shared<MeshMaterial>();
  material->baseColorTexture = std::make_shared<Picture>(makeMarkerPicture(9, 256, 256));
  MeshPrimitive p;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      const float v = float(r) / rings, u = float(s) / segments;
      const float theta = v * std::numbers::pi_v<float>, phi = u * 2 * std::numbers::pi_v<float>;
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      p.positions.push_back(n * 0.5f);
      p.normals.push_back(n);
      p.uvs.push_back({u, v});
    }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t a = r * (segments + 1) + s, b = a + segments + 1;
      p.indices.insert(p.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  p.material = material;
  auto mesh = std::make_shared<Mesh>();
  mesh->primitives.push_back(std::move(p));
  return mesh;
}

struct Viewer {
  DebugLog log;
  test::FrameDriver driver{1.0 / 30.0};
  std::unique_ptr<bench::FrameServices> services;
  std::unique_ptr<ImageTrackingEngine> tracking;
  std::unique_ptr<Compositor> compositor;
  ImageTarget* marker = nullptr;
  Image* video = nullptr;
  Slider* bar = nullptr;
  Text* percent = nullptr;
  std::vector<PicturePtr> frames;
  int frame = 0;

  Viewer(int width, int height)
      : services(bench::makeFrameServices(log, width, height)), frames(videoFrames(width, height)) {
    setOpenCvThreads(1);
    World& world = driver.world();
    tracking = std::make_unique<ImageTrackingEngine>(world, log, services->files(), services->pictures(),
                                                     film(width, height));
    compositor = std::make_unique<Compositor>(world, screenSizeOf(services->device()), log.writer());
    compositor->setCamera([this] { return tracking->cameraView(); });
    SceneObject& target = **tracking->createImageTargetFromPicture(markerPicture(), 1.0f, "marker");
    marker = target.getComponent<ImageTarget>();
    tracking->start();

    // The video plane on the marker, and the model standing on it.
    SceneObject& canvas = target.createChild("VideoCanvas");
    canvas.addComponent<Canvas>().renderMode = RenderMode::WorldSpace;
    canvas.addComponent<RectTransform>().sizeDelta = {1000, 1000};
    canvas.transform().setLocalEulerAngles({90, 0, 0});
    canvas.transform().setLocalScale(Vec3(0.001f));
    SceneObject& plane = canvas.createChild("VideoPlane");
    plane.addComponent<RectTransform>().sizeDelta = {1000, 562.5f};
    video = &plane.addComponent<Image>();
    video->material = ImageMaterial::Transparent;
    SceneObject& model = target.createChild("Model");
    model.transform().setLocalPosition({0.3f, 0.15f, 0.2f});
    model.transform().setLocalScale(Vec3(0.3f));
    model.addComponent<MeshRenderer>().meshes.push_back(texturedSphere(16, 24));

    // The screen UI: a bar with a label and a percentage, a scan frame, a button.
    SceneObject& ui = world.createObject("Ui");
    ui.addComponent<Canvas>().sortingOrder = 1;
    ui.addComponent<CanvasScaler>().referenceResolution = {1280, 720};
    ui.addComponent<RectTransform>();
    auto element = [&](SceneObject& parent, Vec2 from, Vec2 to) -> SceneObject& {
      SceneObject& o = parent.createChild("Element");
      RectTransform& rt = o.addComponent<RectTransform>();
      rt.anchorMin = from;
      rt.anchorMax = to;
      rt.sizeDelta = {0, 0};
      return o;
    };
    SceneObject& panel = element(ui, {0, 0.88f}, {1, 1});
    Image& back = panel.addComponent<Image>();
    back.color = {0.08f, 0.09f, 0.12f, 0.86f};
    back.material = ImageMaterial::Transparent;
    Text& title = element(panel, {0.02f, 0}, {0.6f, 1}).addComponent<Text>();
    title.text = "<color=#FFD040>Quillmark</color> — <b>Downloading content</b>";
    title.fontSize = 30;
    title.alignment = TextAnchor::MiddleLeft;
    title.color = {1, 1, 1, 1};
    bar = &element(panel, {0.62f, 0.35f}, {0.9f, 0.65f}).addComponent<Slider>();
    percent = &element(panel, {0.9f, 0}, {1, 1}).addComponent<Text>();
    percent->fontSize = 26;
    percent->color = {1, 1, 1, 1};
    percent->alignment = TextAnchor::MiddleCenter;
    SceneObject& button = element(ui, {0.4f, 0.03f}, {0.6f, 0.12f});
    button.addComponent<Image>().color = {0.16f, 0.45f, 0.85f, 1.0f};
    Text& label = element(button, {0, 0}, {1, 1}).addComponent<Text>();
    label.text = "Open link";
    label.fontSize = 26;
    label.color = {1, 1, 1, 1};
    label.alignment = TextAnchor::MiddleCenter;

    for (int i = 0; i < 10; ++i) step();  // found, and every cache warm
  }
  ~Viewer() {
    compositor.reset();
    tracking.reset();
  }

  // What a playing video and a running download change between frames.
  void advanceContent() {
    ++frame;
    video->picture = frames[static_cast<std::size_t>(frame) % frames.size()];
    bar->setValue(float(frame % 100) / 100.0f);
    percent->text = std::to_string(frame % 100) + "%";
  }
  void step() {
    advanceContent();
    driver.clock().advance(driver.frameSeconds());
    driver.world().frame();
  }
};

float percentileMs(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return static_cast<float>(v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))]);
}

void report(benchmark::State& state, const std::vector<double>& ms) {
  state.counters["median_ms"] = percentileMs(ms, 0.5);
  state.counters["p99_ms"] = percentileMs(ms, 0.99);
}

// Args: width, height of the camera and the screen.
void BM_WholeFrame(benchmark::State& state) {
  Viewer v(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<double> ms;
  int tracked = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    v.step();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    tracked += v.marker->status() == TrackingStatus::Tracked ? 1 : 0;
  }
  report(state, ms);
  // Content is drawn only while the marker is tracked: the share of frames that drew it.
  state.counters["tracked_share"] = double(tracked) / double(ms.size());
}

void BM_ComposeOnly(benchmark::State& state) {
  Viewer v(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<double> ms;
  for (auto _ : state) {
    v.advanceContent();
    const auto t0 = Clock::now();
    v.compositor->compose();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  report(state, ms);
}

// --- the compositor's pace

// A screen-filling picture for textures and the camera.
PicturePtr texture() {
  static const PicturePtr p = std::make_shared<Picture>(makeMarkerPicture(9, 256, 256));
  return p;
}

std::shared_ptr<MeshMaterial> textured() {
  auto m = std::make_shared<MeshMaterial>();
  m->baseColorTexture = texture();
  return m;
}

// A quad facing the camera, counter-clockwise as it sees it, at depth z, into p.
void addQuad(MeshPrimitive& p, Vec2 lo, Vec2 hi, float z) {
  const auto first = static_cast<std::uint32_t>(p.positions.size());
  for (Vec2 c : {lo, Vec2(hi.x, lo.y), hi, Vec2(lo.x, hi.y)}) {
    p.positions.push_back({c.x, c.y, z});
    p.normals.push_back({0, 0, -1});
    p.uvs.push_back({(c.x - lo.x) / (hi.x - lo.x), (c.y - lo.y) / (hi.y - lo.y)});
  }
  p.indices.insert(p.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

// The unit square's corners hold every package below, so each fills the screen's height
// alike when placed.
void addFrameCorners(MeshPrimitive& p) {
  for (Vec2 c : {Vec2(-0.5f, -0.5f), Vec2(0.5f, 0.5f)}) {
    p.positions.push_back({c.x, c.y, 0});
    p.normals.push_back({0, 0, -1});
    p.uvs.push_back({0, 0});
  }
}

std::shared_ptr<Mesh> meshOf(std::vector<MeshPrimitive> primitives) {
  auto mesh = std::make_shared<Mesh>();
  mesh->primitives = std::move(primitives);
  return mesh;
}

struct PaceShape {
  const char* name;
  std::function<std::shared_ptr<Mesh>()> mesh;
};

const PaceShape kPaceShapes[] = {
    // 16 screens of textured pixels, each layer nearer than the last, so each is drawn.
    {"layers_16",
     [] {
       MeshPrimitive p;
       p.material = textured();
       for (int i = 0; i < 16; ++i) addQuad(p, {-0.5f, -0.5f}, {0.5f, 0.5f}, -0.001f * i);
       return meshOf({std::move(p)});
     }},
    // Thin slivers from corner to corner: large boxes, hardly a pixel covered.
    {"slivers_2000",
     [] {
       MeshPrimitive p;
       p.material = textured();
       for (int i = 0; i < 2000; ++i) {
         const auto first = static_cast<std::uint32_t>(p.positions.size());
         const float d = 0.0005f;
         for (Vec3 c : {Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, 0.5f - d, 0), Vec3(0.5f, 0.5f, 0)}) {
           p.positions.push_back(c);
           p.normals.push_back({0, 0, -1});
           p.uvs.push_back({0, 0});
         }
         p.indices.insert(p.indices.end(), {first, first + 1, first + 2});
       }
       return meshOf({std::move(p)});
     }},
    // 200,000 triangles of a pixel or two, the screen's height covered once.
    {"triangles_200000",
     [] {
       MeshPrimitive p;
       p.material = textured();
       const int side = 316;
       for (int y = 0; y < side; ++y)
         for (int x = 0; x < side; ++x) {
           const Vec2 lo(x / float(side) - 0.5f, y / float(side) - 0.5f);
           addQuad(p, lo, lo + Vec2(1.0f / side), 0);
         }
       return meshOf({std::move(p)});
     }},
    // 4,096 draws of one small quad each.
    {"draws_4096",
     [] {
       std::vector<MeshPrimitive> primitives;
       const auto material = textured();
       for (int i = 0; i < 4096; ++i) {
         MeshPrimitive p;
         p.material = material;
         const Vec2 lo((i % 64) / 64.0f - 0.5f, (i / 64) / 64.0f - 0.5f);
         addQuad(p, lo, lo + Vec2(0.25f / 64), 0);
         if (i == 0) addFrameCorners(p);
         primitives.push_back(std::move(p));
       }
       return meshOf(std::move(primitives));
     }},
    // 1,000,000 vertices, a single small triangle drawn.
    {"vertices_1000000",
     [] {
       MeshPrimitive p;
       p.material = textured();
       addFrameCorners(p);
       p.positions.resize(1000000, Vec3(0));
       p.normals.resize(p.positions.size(), Vec3(0, 0, -1));
       p.uvs.resize(p.positions.size(), Vec2(0));
       p.positions[2] = {0.01f, 0, 0};
       p.positions[3] = {0, 0.01f, 0};
       p.indices = {2, 3, 4};
       p.positions[4] = {0, 0, 0};
       return meshOf({std::move(p)});
     }},
};

// A solid grey camera image: the background costs the same in every shape.
std::unique_ptr<Footage> greyFootage(int width, int height) {
  Picture grey;
  grey.width = width;
  grey.height = height;
  grey.channels = 3;
  grey.pixels.assign(static_cast<std::size_t>(width) * height * 3, 90);
  return std::make_unique<Footage>(std::vector<Picture>{grey}, CameraIntrinsics::fromFieldOfView(width, height));
}

// The composed frame of one package shape placed as tall as the budget counts it; counters give the frame without the package subtracted, and the
// reader's estimate beside it.
void BM_CompositorPace(benchmark::State& state) {
  const PaceShape& shape = kPaceShapes[state.range(0)];
  state.SetLabel(shape.name);
  const DrawPace pace;
  DebugLog log;
  test::FrameDriver driver{1.0 / 30.0};
  auto services = bench::makeFrameServices(log, pace.screenWidth, pace.screenHeight);
  setOpenCvThreads(1);
  World& world = driver.world();
  ImageTrackingEngine tracking(world, log, services->files(), services->pictures(),
                               greyFootage(pace.screenWidth, pace.screenHeight));
  tracking.start();
  Compositor compositor(world, screenSizeOf(services->device()), log.writer());
  compositor.setCamera([&tracking] { return tracking.cameraView(); });
  for (int i = 0; i < 3; ++i) {
    driver.clock().advance(driver.frameSeconds());
    world.frame();
  }
  auto timeCompose = [&](int frames) {
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
      const auto t0 = Clock::now();
      compositor.compose();
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return percentileMs(ms, 0.5);
  };
  const double empty = timeCompose(20);

  std::vector<GltfPackage::Node> nodes(1);
  nodes[0].name = "model";
  nodes[0].mesh = shape.mesh();
  const GltfPackage package(nodes, 0);
  const DrawCost cost = drawCostOf(nodes, pace);
  SceneObject* model = package.instantiate("model", world);
  const Bounds b = nodes[0].mesh->bounds();
  const float distance = tracking.intrinsics().fy * glm::length(b.size()) / (pace.heightShare * pace.screenHeight);
  model->transform().setLocalPosition(Vec3(-b.center.x, -b.center.y, distance - b.center.z));

  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    compositor.compose();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  const double drawn = percentileMs(ms, 0.5) - empty;
  state.counters["package_ms"] = drawn;
  state.counters["estimated_ms"] = pace.milliseconds(cost);
  state.counters["draws"] = static_cast<double>(cost.draws);
  state.counters["vertices"] = static_cast<double>(cost.vertices);
  state.counters["triangles"] = static_cast<double>(cost.triangles);
  state.counters["box_pixels"] = cost.boxPixels;
  state.counters["pixels"] = cost.pixels;
}
BENCHMARK(BM_CompositorPace)->DenseRange(0, std::size(kPaceShapes) - 1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK(BM_WholeFrame)->ArgNames({"w", "h"})->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComposeOnly)->ArgNames({"w", "h"})->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
