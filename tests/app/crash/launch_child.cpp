// One first launch of the viewer on the demo's content, as the crash safety test runs it
// in a child process that it kills at random moments:
//
//   quillmark_launch_child BASE_URL DATA_FOLDER NETWORK_FOLDER WORK_FOLDER LOG_FILE
//
// The site is the demo's, served by the parent at BASE_URL. The child says on stdout which
// part of the launch it is in ("phase fetch", "phase preload", "phase content") and ends
// with "launch complete" and status 0 once every row has its target and the content of
// every marker was found and shown; any other end is a failure, with its reason on stderr.
#include "app/DemoContent.h"
#include "app/DemoScript.h"
#include "app/DemoServer.h"
#include "app/Viewer.h"
#include "catalogue/GetSpreadsheetData.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "platform/desktop/camera/SyntheticCamera.h"
#include "tracking/GenerateTrackers.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

constexpr double kFrameSeconds = 1.0 / 30;
constexpr int kSegmentFrames = 45;
// Real time the launch may take before the child gives up: far beyond a healthy launch
// on the slow loopback site.
constexpr double kLaunchSeconds = 90;

// The demo's camera, but the loop says which script frame it shows: it holds a marker in
// view until its content is on show.
class HeldCamera final : public FrameSource {
 public:
  explicit HeldCamera(SyntheticScript script) : camera_(std::move(script)) {}
  Status open() override { return camera_.open(); }
  std::optional<Picture> read() override { return camera_.render(frame, nullptr); }
  CameraIntrinsics intrinsics() const override { return camera_.intrinsics(); }
  FrameSize frameSize() const override { return camera_.frameSize(); }

  int frame = 0;

 private:
  SyntheticCamera camera_;
};

SceneObject* activeObjectUnder(SceneObject& o, const std::string& name) {
  if (!o.activeSelf()) return nullptr;
  if (o.name() == name) return &o;
  for (std::size_t i = 0; i < o.childCount(); ++i)
    if (SceneObject* found = activeObjectUnder(o.child(i), name)) return found;
  return nullptr;
}

SceneObject* activeObject(World& world, const std::string& name) {
  const Scene& scene = world.activeScene();
  for (std::size_t i = 0; i < scene.rootCount(); ++i)
    if (SceneObject* found = activeObjectUnder(scene.root(i), name)) return found;
  return nullptr;
}

bool imageOnShow(World& world, const char* plane) {
  SceneObject* o = activeObject(world, plane);
  const Image* image = o ? o->getComponent<Image>() : nullptr;
  return image && image->isActiveAndEnabled() && image->picture;
}

bool contentOnShow(World& world, DemoKind kind) {
  switch (kind) {
    case DemoKind::Picture:
    case DemoKind::Gallery: return imageOnShow(world, "NormalImagePlane");
    case DemoKind::Video:
    case DemoKind::AlphaVideo: return imageOnShow(world, "VideoPlane");
    case DemoKind::Model:
      for (MeshRenderer* r : world.findAll<MeshRenderer>())
        if (!r->meshes.empty()) return true;
      return false;
  }
  return false;
}

void say(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "launch child: %s\n", why.c_str());
  return 1;
}

int launch(const std::string& baseUrl, const std::string& dataFolder, const std::string& network,
           const std::string& work, const std::string& logFile) {
  auto site = makeDemoSite(baseUrl, work);
  if (!site) return fail(site.error());
  DemoScript script = makeDemoScript(*site, 320, 240, kSegmentFrames);
  const DemoTimeline timeline = script.timeline;
  auto camera = std::make_unique<HeldCamera>(std::move(script.camera));
  HeldCamera* cam = camera.get();

  ManualClock clock;
  ViewerOptions vo;
  vo.desktop.devicePaths = demoNetworkPaths(network);
  vo.desktop.dataFolder = dataFolder;
  vo.desktop.logToStderr = false;
  vo.desktop.logFile = logFile;
  vo.scene.sheetKey = site->sheetKey;
  vo.scene.sheetName = site->sheetName;
  vo.scene.sheetHost = baseUrl;
  vo.camera = std::move(camera);
  vo.screen = {320, 180};
  vo.clock = &clock;
  auto made = Viewer::create(std::move(vo));
  if (!made) return fail(made.error());
  Viewer& viewer = **made;
  viewer.platform().device().setRecordUrlsOnly(true);

  say("phase fetch");
  viewer.start();
  const auto started = std::chrono::steady_clock::now();
  const auto late = [&] {
    return std::chrono::steady_clock::now() - started > std::chrono::duration<double>(kLaunchSeconds);
  };
  std::string phase = "fetch";
  int arFrames = 0;
  bool rolling = false, pressed = false;
  std::vector<bool> shown(site->markers.size(), false);
  while (!viewer.quitRequested()) {
    if (pressed) {
      viewer.pointer().release();
      pressed = false;
    }
    clock.advance(kFrameSeconds);
    viewer.frame();
    World& world = viewer.world();
    if (late()) return fail("the launch did not complete in time, in its " + phase + " phase");
    if (world.activeScene().name() != kArSceneName) continue;
    ++arFrames;
    // Past the tutorial and the start panel, as a user goes.
    for (const char* button : {"SkipButton", "StartButton"}) {
      if (arFrames != (button[1] == 'k' ? 5 : 10)) continue;
      SceneObject* o = activeObject(world, button);
      const RectTransform* rt = o ? o->getComponent<RectTransform>() : nullptr;
      if (!rt) return fail(std::string(button) + " is not on show to be tapped");
      viewer.pointer().press(rt->rect().center());
      pressed = true;
    }

    if (!rolling) {
      auto* loader = world.find<GetSpreadsheetData>(true);
      auto* generator = world.find<GenerateTrackers>(true);
      const std::size_t rows = loader ? loader->markers.size() : 0;
      const std::size_t targets = generator ? generator->GeneratedTargetList.size() : 0;
      if (rows > 0 && phase == "fetch") {
        phase = "preload";
        say("phase preload");
      }
      if (rows > 0 && targets >= rows && arFrames > 12) {
        if (rows != site->markers.size()) return fail(std::to_string(rows) + " rows read");
        phase = "content";
        say("phase content");
        rolling = true;
      } else {
        // The downloads run on their own time: no need to spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      continue;
    }

    // The camera moves on one script frame per frame, but holds each marker in view a
    // third of the way into its segment until the marker's content is on show.
    bool hold = false;
    for (std::size_t i = 0; i < timeline.segments.size(); ++i) {
      const auto& s = timeline.segments[i];
      if (cam->frame < s.begin || cam->frame >= s.end) continue;
      if (!shown[i] && contentOnShow(world, site->markers[i].kind)) {
        shown[i] = true;
        say("shown " + site->markers[i].name + " at frame " + std::to_string(cam->frame) + " after " +
            std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()) + " s");
      }
      hold = !shown[i] && cam->frame >= s.begin + kSegmentFrames / 3;
    }
    if (hold) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (cam->frame >= timeline.frameCount - 1) break;
    ++cam->frame;
  }
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (!shown[i]) return fail("the content of " + site->markers[i].name + " was never shown");
  say("launch complete");
  return 0;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s BASE_URL DATA_FOLDER NETWORK_FOLDER WORK_FOLDER LOG_FILE\n", argv[0]);
    return 64;
  }
  return qm::launch(argv[1], argv[2], argv[3], argv[4], argv[5]);
}
