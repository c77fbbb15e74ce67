#include "app/cli/DemoCommand.h"

#include "app/demo/DemoContent.h"
#include "app/demo/DemoScript.h"
#include "app/demo/DemoServer.h"
#include "app/scenes/SceneQueries.h"
#include "app/cli/TerminalProgress.h"
#include "app/cli/Viewer.h"
#include "catalogue/GetSpreadsheetData.h"
#include "categories/DemoCategories.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "platform/Files.h"
#include "platform/Pictures.h"
#include "platform/VideoEncoder.h"
#include "desktop/media/OpenCvPictures.h"
#include "render/Compositor.h"
#include "tracking/GenerateTrackers.h"

#include <CLI/CLI.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

namespace qm {

namespace {

constexpr double kFrameSeconds = 1.0 / 30;
// Frames the launch may take to fetch the table and make every target before the demo
// gives up: a minute of its time.
constexpr int kLaunchFrameLimit = 1800;

// What the demo does in the interface while the markers are being prepared, by frames
// since the AR scene came up: past the tutorial, start, a look at the categories and the
// menu, a snapshot.
struct LaunchTap {
  int frame;
  const char* button;
};
constexpr LaunchTap kLaunchTaps[] = {{10, "SkipButton"}, {18, "StartButton"},      {40, "CategoriesButton"},
                                     {62, "1"},          {100, "BackToCategories"}, {118, "CloseCategories"},
                                     {136, "MenuButton"}, {172, "ClosePanel"},     {184, "SnapshotButton"}};
constexpr int kLaunchTapFrames = 200;

// The share of the marker's quad in which the composed frame differs plainly from the
// camera image under it: how much of the marker the content covers.
double coverageOf(const Picture& composed, const Picture& camera, const std::array<Vec2, 4>& corners) {
  if (!composed.valid() || !camera.valid()) return 0;
  cv::Mat screen(composed.height, composed.width, composed.channels == 4 ? CV_8UC4 : CV_8UC3,
                 const_cast<std::uint8_t*>(composed.pixels.data()));
  cv::Mat cam(camera.height, camera.width, CV_8UC3, const_cast<std::uint8_t*>(camera.pixels.data()));
  // The compositor scales the camera image to cover the screen, centred.
  const double scale = std::max(static_cast<double>(composed.width) / camera.width,
                                static_cast<double>(composed.height) / camera.height);
  const double dx = (composed.width - camera.width * scale) / 2, dy = (composed.height - camera.height * scale) / 2;
  cv::Mat warped;
  cv::Mat m = (cv::Mat_<double>(2, 3) << scale, 0, dx, 0, scale, dy);
  cv::warpAffine(cam, warped, m, {composed.width, composed.height});
  std::vector<cv::Point> quad;
  for (const Vec2& c : corners) quad.emplace_back(static_cast<int>(c.x * scale + dx), static_cast<int>(c.y * scale + dy));
  cv::Mat mask(composed.height, composed.width, CV_8UC1, cv::Scalar(0));
  cv::fillConvexPoly(mask, quad, 255);
  int inside = 0, changed = 0;
  for (int y = 0; y < composed.height; ++y)
    for (int x = 0; x < composed.width; ++x) {
      if (!mask.at<std::uint8_t>(y, x)) continue;
      ++inside;
      const std::uint8_t* a = screen.ptr<std::uint8_t>(y) + x * composed.channels;
      const cv::Vec3b b = warped.at<cv::Vec3b>(y, x);
      const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      if (d > 60) ++changed;
    }
  return inside ? static_cast<double>(changed) / inside : 0;
}

// Presses a button where it is drawn and lets go in the next frame.
struct Tap {
  bool pending = false;
  bool press(Viewer& viewer, const std::string& name) {
    SceneObject* o = shownObject(viewer.world(), name);
    const RectTransform* rt = o ? o->getComponent<RectTransform>() : nullptr;
    if (!rt) return false;
    viewer.pointer().press(rt->rect().center());
    pending = true;
    return true;
  }
  // Presses the middle of the model on show, as the camera sees it.
  bool pressModel(Viewer& viewer) {
    World& world = viewer.world();
    const Camera* camera = mainCamera(world);
    for (MeshRenderer* r : world.findAll<MeshRenderer>()) {
      if (r->meshes.empty() || !camera) continue;
      const Vec3 p = camera->worldToScreenPoint(r->worldBounds().center);
      if (p.z <= 0) continue;
      viewer.pointer().press({p.x, p.y});
      pending = true;
      return true;
    }
    return false;
  }
  void releaseIfPressed(Viewer& viewer) {
    if (!pending) return;
    viewer.pointer().release();
    pending = false;
  }
};

}  // namespace

void addDemoCommand(CLI::App& app, DemoOptions& o) {
  CLI::App* demo = app.add_subcommand(
      "demo", "Run the whole viewer on generated sample content and write a video of it");
  demo->add_option("--out", o.out, "Folder for demo.mp4, log.txt, screenshots and the demo's data")
      ->capture_default_str();
  demo->add_flag("--window", o.window, "Show the frames in a window as well");
  demo->add_option("--segment-frames", o.segmentFrames, "Frames each marker stays in view")
      ->check(CLI::Range(60, 3000))
      ->capture_default_str();
}

namespace {

void say(std::FILE* term, const std::string& line) {
  if (term) std::fprintf(term, "%s\n", line.c_str());
}

// What the demo runs on, made before its first frame: the loopback server with the sample
// site, the camera's script, and the viewer on them with the video it writes. The viewer
// reads the clock and the camera in place: a setup is never moved.
struct DemoSetup {
  std::filesystem::path out;
  std::unique_ptr<DemoServer> server;
  DemoSite site;
  DemoTimeline timeline;
  DemoCamera* cam = nullptr;
  ManualClock clock;
  std::unique_ptr<Viewer> viewer;
  std::unique_ptr<VideoFile> video;
};

// Generates the sample site, serves it and makes the viewer on it; false, with the
// report's error, when one of them cannot be made.
bool prepareDemo(const DemoOptions& options, std::FILE* term, DemoSetup& setup, DemoReport& report) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path out = fs::absolute(options.out, ec);
  fs::create_directories(out, ec);
  if (ec) {
    report.error = "cannot create the output folder " + out.string() + ": " + ec.message();
    return false;
  }
  setup.out = out;

  auto server = DemoServer::start();
  if (!server) {
    report.error = server.error();
    return false;
  }
  setup.server = std::move(server).value();
  say(term, "demo: generating the sample content");
  auto site = makeDemoSite(setup.server->baseUrl(), (out / "work").string());
  if (!site) {
    report.error = site.error();
    return false;
  }
  setup.site = std::move(site).value();
  fs::remove_all(out / "work", ec);
  OpenCvPictures pictures;
  std::vector<CategoryMetadata> categories;
  for (DemoCategory& c : demoCategories(setup.server->baseUrl() + "/categories", pictures)) {
    setup.site.files["/categories/" + c.pictureName] = {std::move(c.png), "image/png"};
    categories.push_back(c.metadata);
  }
  setup.server->serve(setup.site.files);

  DemoScript script = makeDemoScript(setup.site, options.cameraWidth, options.cameraHeight, options.segmentFrames);
  setup.timeline = script.timeline;
  auto camera = std::make_unique<DemoCamera>(std::move(script.camera));
  setup.cam = camera.get();

  // The demo's internet is the loopback server: the device is told it is online.
  const std::string network = (out / "network").string();
  if (Status written = writeDemoNetwork(network, true); !written) {
    report.error = written.error();
    return false;
  }

  ViewerOptions vo;
  vo.desktop.devicePaths = demoNetworkPaths(network);
  // The snapshot the tour takes goes to an album of its own, not the user's pictures.
  vo.desktop.picturesFolder = (out / "pictures").string();
  vo.desktop.dataFolder = (out / "data").string();
  vo.desktop.logToStderr = false;
  report.log = (out / "log.txt").string();
  fs::remove(report.log, ec);
  vo.desktop.logFile = report.log;
  vo.desktop.threads = options.threads;
  vo.scene.sheetKey = setup.site.sheetKey;
  vo.scene.sheetName = setup.site.sheetName;
  vo.scene.sheetHost = setup.server->baseUrl();
  vo.scene.categories = categories;
  vo.camera = std::move(camera);
  vo.screen = {options.screenWidth, options.screenHeight};
  vo.clock = &setup.clock;
  auto made = Viewer::create(std::move(vo));
  if (!made) {
    report.error = made.error();
    return false;
  }
  setup.viewer = std::move(made).value();
  Viewer& viewer = *setup.viewer;
  viewer.platform().device().setRecordUrlsOnly(true);
  if (options.window)
    if (Status shown = viewer.openWindow("Quillmark demo"); !shown) say(term, "demo: no window (" + shown.error() + "); going on without one");
  viewer.platform().log().addSink([&report](std::string_view line) {
    if (line.find("********OnFound") != std::string_view::npos) ++report.foundEvents;
    if (line.find("*****OnLost") != std::string_view::npos) ++report.lostEvents;
  });

  VideoEncoder* encoder = viewer.platform().bundle().videoEncoder;
  if (encoder) {
    auto file = encoder->create((out / "demo.mp4").string(), options.screenWidth, options.screenHeight, 30);
    if (file) setup.video = std::move(file).value();
    else say(term, "demo: no video will be written: " + file.error());
  }
  for (const DemoMarker& m : setup.site.markers) report.kinds.push_back({demoKindName(m.kind), 0, 0, ""});
  return true;
}

// Where the frame loop is: the taps in flight, the frames of the launch and the camera
// script's next action.
struct DemoRun {
  Tap tap;
  int arFrames = 0, launchFrames = 0;
  std::size_t nextAction = 0;
  int lastReported = -1;
  std::vector<double> frameMs;
};

// A frame before the camera rolls: the launch's taps, and the camera told to roll once
// every row has its target. True when the demo ends here.
bool launchFrame(const DemoOptions& options, std::FILE* term, DemoSetup& setup, TerminalProgress& progress,
                 DemoRun& run, DemoReport& report) {
  Viewer& viewer = *setup.viewer;
  World& world = viewer.world();
  const bool inAr = world.activeScene().name() == kArSceneName;
  if (!inAr) return false;
  ++run.arFrames;
  for (const LaunchTap& t : kLaunchTaps) {
    if (!options.tour && t.frame > kLaunchTaps[1].frame) break;
    if (run.arFrames == t.frame && !run.tap.press(viewer, t.button)) say(term, std::string("demo: ") + t.button + " is not on show to be tapped");
  }
  auto* loader = world.find<GetSpreadsheetData>(true);
  auto* generator = world.find<GenerateTrackers>(true);
  const int rows = loader ? static_cast<int>(loader->markers.size()) : 0;
  const int targets = generator ? static_cast<int>(generator->GeneratedTargetList.size()) : 0;
  const int tourFrames = options.tour ? kLaunchTapFrames : kLaunchTaps[1].frame + 2;
  if (rows > 0 && targets >= rows && run.arFrames > tourFrames) {
    report.rowsRead = rows;
    report.targetsMade = targets;
    progress.finish();
    if (!options.showMarkers) {
      report.completed = true;
      return true;
    }
    say(term, "demo: " + std::to_string(rows) + " rows read, " + std::to_string(targets) +
                  " targets made; the camera starts");
    setup.cam->roll();
  } else if (++run.launchFrames > kLaunchFrameLimit) {
    report.error = "the launch did not make a target for every row in time (" + std::to_string(rows) + " rows, " +
                   std::to_string(targets) + " targets): see " + report.log;
    return true;
  }
  return false;
}

// A frame of the camera script: which content is on show, and the script's taps and
// screenshots due by now. True when the script is over.
bool cameraFrame(const DemoOptions& options, std::FILE* term, DemoSetup& setup, DemoRun& run, DemoReport& report) {
  Viewer& viewer = *setup.viewer;
  World& world = viewer.world();
  const DemoTimeline& timeline = setup.timeline;
  DemoCamera* cam = setup.cam;
  const int totalFrames = timeline.frameCount;
  const int f = cam->frame();
  for (std::size_t i = 0; i < timeline.segments.size(); ++i)
    if (f >= timeline.segments[i].begin && f < timeline.segments[i].end &&
        contentOnShow(world, setup.site.markers[i].kind))
      ++report.kinds[i].shownFrames;
  while (run.nextAction < timeline.actions.size() && timeline.actions[run.nextAction].frame <= f) {
    const DemoAction& a = timeline.actions[run.nextAction++];
    if (a.kind == DemoAction::TapButton) {
      if (!run.tap.press(viewer, a.target)) say(term, "demo: " + a.target + " is not on show to be tapped");
    } else if (a.kind == DemoAction::TapModel) {
      if (!run.tap.pressModel(viewer)) say(term, "demo: no model on show to be tapped");
    } else if (PicturePtr frame = viewer.compositor().finishedFrame()) {
      const std::string path = (setup.out / a.target).string();
      auto png = viewer.platform().bundle().pictures.encodePng(*frame);
      if (png && viewer.platform().bundle().files.writeAll(path, *png)) report.kinds[a.marker].screenshot = path;
      const Picture* camFrame = viewer.platform().tracking() ? viewer.platform().tracking()->currentFrame() : nullptr;
      if (camFrame && a.marker < static_cast<int>(cam->truth().size()))
        report.kinds[a.marker].coverage = coverageOf(*frame, *camFrame, cam->truth()[a.marker].corners);
    }
  }
  const int step = totalFrames / 10;
  if (step > 0 && f / step != run.lastReported && !options.quiet) {
    run.lastReported = f / step;
    say(term, "demo: " + std::to_string(std::min(100, 100 * f / std::max(1, totalFrames - 1))) + "% of the camera script");
  }
  if (f >= totalFrames - 1) {
    report.completed = true;
    return true;
  }
  return false;
}

// The frames from the launch to the camera script's end, each written to the video.
void runDemoFrames(const DemoOptions& options, std::FILE* term, DemoSetup& setup, TerminalProgress& progress,
                   DemoRun& run, DemoReport& report) {
  Viewer& viewer = *setup.viewer;
  viewer.start();
  say(term, "demo: launching the viewer");
  while (!viewer.quitRequested()) {
    run.tap.releaseIfPressed(viewer);
    setup.clock.advance(kFrameSeconds);
    const auto t0 = std::chrono::steady_clock::now();
    viewer.frame();
    if (setup.video)
      if (PicturePtr f = viewer.compositor().finishedFrame()) (void)setup.video->addFrame(*f);
    run.frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    // In a window the demo plays at its own pace, as a camera would deliver it.
    if (viewer.hasWindow()) std::this_thread::sleep_until(t0 + std::chrono::duration<double>(kFrameSeconds));
    if (!options.quiet) progress.poll(viewer.world());
    ++report.frames;

    const bool ended = setup.cam->rolling() ? cameraFrame(options, term, setup, run, report)
                                            : launchFrame(options, term, setup, progress, run, report);
    if (ended) break;
  }
  progress.finish();
}

// What the run leaves: the marker pictures fetched, the links tapped, the video finished
// and the frame times.
void reportDemo(std::FILE* term, DemoSetup& setup, const DemoRun& run, DemoReport& report) {
  for (const DemoMarker& m : setup.site.markers) report.markerPictureRequests += setup.server->requestCount(m.posterPath);
  report.openedLinks = setup.viewer->platform().device().recordedUrls();
  if (setup.video) {
    auto done = setup.video->finish();
    if (done) report.video = *done;
    else say(term, "demo: the video could not be finished: " + done.error());
  }
  report.frameTimes = FrameTimes::of(std::move(run.frameMs));
}

}  // namespace

DemoReport runDemoScenario(const DemoOptions& options) {
  DemoReport report;
  std::FILE* term = options.quiet ? nullptr : stderr;
  DemoSetup setup;
  if (!prepareDemo(options, term, setup, report)) return report;
  TerminalProgress progress(term ? term : stderr, term && isTerminal(term));
  DemoRun run;
  runDemoFrames(options, term, setup, progress, run, report);
  reportDemo(term, setup, run, report);
  return report;
}

int runDemo(const DemoOptions& options) {
  const auto t0 = std::chrono::steady_clock::now();
  const DemoReport r = runDemoScenario(options);
  if (!r.error.empty()) {
    std::fprintf(stderr, "demo: %s\n", r.error.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("\nQuillmark demo summary\n");
  std::printf("  rows read            %d\n", r.rowsRead);
  std::printf("  targets made         %d\n", r.targetsMade);
  std::printf("  found events         %d (lost %d)\n", r.foundEvents, r.lostEvents);
  std::printf("  marker pictures      %s\n", r.markerPictureRequests == 0
                                               ? "all taken from the cache, none fetched"
                                               : (std::to_string(r.markerPictureRequests) + " fetched").c_str());
  bool allShown = true;
  for (const DemoKindReport& k : r.kinds) {
    std::printf("  %-20s %4d frames on show, covering %3.0f%% of its marker\n", k.kind.c_str(), k.shownFrames,
                k.coverage * 100);
    allShown = allShown && k.shownFrames > 0;
  }
  for (const std::string& link : r.openedLinks) std::printf("  link tapped          %s (recorded, not opened)\n", link.c_str());
  std::printf("  frames               %d, frame time %s\n", r.frames, r.frameTimes.text().c_str());
  std::printf("  video                %s\n", r.video.empty() ? "(none)" : r.video.c_str());
  std::printf("  log                  %s\n", r.log.c_str());
  std::printf("  took                 %.1f s\n", seconds);
  if (!r.completed || !allShown) {
    std::fprintf(stderr, "demo: some content was never shown; see %s\n", r.log.c_str());
    return 1;
  }
  return 0;
}

}  // namespace qm
