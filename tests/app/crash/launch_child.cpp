// One first launch of the viewer on the demo's content, as the crash safety test runs it
// in a child process that it kills at random moments:
//
//   quillmark_launch_child BASE_URL DATA_FOLDER NETWORK_FOLDER SITE_FOLDER LOG_FILE
//
// The site is the demo's, served by the parent at BASE_URL; SITE_FOLDER lists its markers
// and holds their posters, which the child's camera shows. The child says on stdout which
// part of the launch it is in ("phase fetch", "phase preload", "phase content") and ends
// with "launch complete" and status 0 once every row has its target and the content of
// every marker was found and shown; any other end is a failure, with its reason on stderr.
#include "app/demo/DemoContent.h"
#include "app/demo/DemoScript.h"
#include "app/demo/DemoServer.h"
#include "app/scenes/SceneQueries.h"
#include "app/cli/Viewer.h"
#include "catalogue/GetSpreadsheetData.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "desktop/media/OpenCvPictures.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "tracking/GenerateTrackers.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

constexpr double kFrameSeconds = 1.0 / 30;
constexpr int kSegmentFrames = 45;
// Frames the camera looks at no marker between two, at most, before the next comes in.
constexpr int kGapFrames = 20;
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

void say(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "launch child: %s\n", why.c_str());
  return 1;
}

// The markers of the demo's site as the parent wrote them down, for the camera: a line
// "NAME KIND FILE" each in "markers.txt", FILE holding the poster as served.
Result<DemoSite> readSite(const std::string& folder) {
  DemoSite site;
  const OpenCvPictures pictures;
  std::ifstream index(folder + "/markers.txt");
  std::string name, file;
  int kind = 0;
  while (index >> name >> kind >> file) {
    std::ifstream in(folder + "/" + file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto poster = pictures.decode(bytes);
    if (!poster || poster->channels != 3)
      return Error{"the poster " + folder + "/" + file + " cannot be read: " + (poster ? "not RGB" : poster.error())};
    DemoMarker m{name, static_cast<DemoKind>(kind), std::move(poster).value(), "/markers/" + file};
    site.markers.push_back(std::move(m));
  }
  if (site.markers.empty()) return Error{"no markers listed in " + folder + "/markers.txt"};
  return site;
}

int launch(const std::string& baseUrl, const std::string& dataFolder, const std::string& network,
           const std::string& siteFolder, const std::string& logFile) {
  auto site = readSite(siteFolder);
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
  std::size_t current = 0;  // the marker in front of the camera
  bool leaving = false;     // its content was shown; the camera looks away
  int stepFrames = 0;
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
    // Past the tutorial (shown until it has been skipped once) and the start panel, as a
    // user goes.
    for (const char* button : {"SkipButton", "StartButton"}) {
      if (arFrames != (button[1] == 'k' ? 5 : 10)) continue;
      SceneObject* o = shownObject(world, button);
      if (const RectTransform* rt = o ? o->getComponent<RectTransform>() : nullptr) {
        viewer.pointer().press(rt->rect().center());
        pressed = true;
      }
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
        cam->frame = timeline.segments[0].begin;
      } else {
        // The downloads run on their own time: no need to spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      continue;
    }

    // Marker by marker: the camera moves on a frame at a time into its segment and holds
    // it in view a third of the way in until its content is on show, then looks away
    // until the content has gone (or long enough), and the next marker comes in.
    const DemoTimeline::Segment& segment = timeline.segments[current];
    const DemoKind kind = site->markers[current].kind;
    if (!leaving) {
      if (contentOnShow(world, kind)) {
        say("shown " + site->markers[current].name);
        leaving = true;
        cam->frame = segment.end;
      } else if (cam->frame < segment.begin + kSegmentFrames / 3) {
        ++cam->frame;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else if (!contentOnShow(world, kind) || ++stepFrames > kGapFrames) {
      if (++current == timeline.segments.size()) break;
      leaving = false;
      stepFrames = 0;
      cam->frame = timeline.segments[current].begin;
    }
  }
  if (current < timeline.segments.size())
    return fail("the launch ended before the content of " + site->markers[current].name + " was shown");
  say("launch complete");
  return 0;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s BASE_URL DATA_FOLDER NETWORK_FOLDER SITE_FOLDER LOG_FILE\n", argv[0]);
    return 64;
  }
  return qm::launch(argv[1], argv[2], argv[3], argv[4], argv[5]);
}
