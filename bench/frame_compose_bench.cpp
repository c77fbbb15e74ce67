// One whole viewer frame on one core, at 1280 x 720 and at a phone camera's 640 x 480: the
// tracking engine following a marker on pre-filmed synthetic footage, and the compositor
// drawing the camera image, a playing alpha video on the marker (a new RGBA picture of the
// frame's size every frame), a small textured model and the screen UI. Counters give the
// median and 99th percentile frame in milliseconds; the compositing alone is measured
// beside.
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
#include "services/tracking/ImageTrackingEngine.h"
#include "baselines/OpenCvThreads.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
    compositor = std::make_unique<Compositor>(world, services->device(), log.writer());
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

BENCHMARK(BM_WholeFrame)->ArgNames({"w", "h"})->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComposeOnly)->ArgNames({"w", "h"})->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
