#include "app/cli/RunCommand.h"

#include "app/cli/RunEvents.h"
#include "app/cli/TerminalProgress.h"
#include "app/cli/Viewer.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "platform/VideoEncoder.h"
#include "desktop/camera/StillsFolderSource.h"
#include "desktop/camera/VideoCaptureSource.h"
#include "desktop/media/FfmpegVideoReader.h"
#include "desktop/window/SdlWindow.h"
#include "render/Compositor.h"

#include <CLI/CLI.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace qm {

namespace {

std::atomic<bool> interrupted{false};

// Notes when its source has no more frames, so that a headless run on a video file ends
// with the file.
class EndAwareSource final : public FrameSource {
 public:
  explicit EndAwareSource(std::unique_ptr<FrameSource> inner) : inner_(std::move(inner)) {}
  Status open() override { return inner_->open(); }
  std::optional<Picture> read() override {
    auto frame = inner_->read();
    if (!frame) ended_ = true;
    else ++framesRead_;
    return frame;
  }
  CameraIntrinsics intrinsics() const override { return inner_->intrinsics(); }
  FrameSize frameSize() const override { return inner_->frameSize(); }
  bool ended() const { return ended_; }
  int framesRead() const { return framesRead_; }
  // A video file's own frame rate; 0 when unknown.
  double frameRate() const {
    const auto* file = dynamic_cast<const VideoCaptureSource*>(inner_.get());
    return file ? file->frameRate() : 0;
  }

 private:
  std::unique_ptr<FrameSource> inner_;
  bool ended_ = false;
  int framesRead_ = 0;
};

std::unique_ptr<FrameSource> cameraOf(const std::string& spec, int threads) {
  if (!spec.empty() && std::all_of(spec.begin(), spec.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::make_unique<VideoCaptureSource>(std::stoi(spec), FrameSize{}, threads);
  std::error_code ec;
  if (std::filesystem::is_directory(spec, ec)) return std::make_unique<StillsFolderSource>(spec);
  return std::make_unique<VideoCaptureSource>(spec, threads);
}

std::optional<PlatformKind> platformOfName(const std::string& name) {
  for (PlatformKind k : {PlatformKind::Android, PlatformKind::IOS, PlatformKind::WindowsEditor, PlatformKind::MacEditor,
                         PlatformKind::Linux}) {
    std::string n = platformKindName(k);
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string want = name;
    std::transform(want.begin(), want.end(), want.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    want.erase(std::remove(want.begin(), want.end(), '-'), want.end());
    n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
    if (n == want) return k;
  }
  return std::nullopt;
}

// The operations a returning user's taps call: the tutorial's "Got it" (it is not on show
// once skipped) and the welcome panel's Start. False until the AR scene has both.
bool pressReturningUserStart(World& world) {
  Button* skip = nullptr;
  Button* start = nullptr;
  for (Button* b : world.findAll<Button>(true)) {
    if (b->object().name() == "SkipButton") skip = b;
    if (b->object().name() == "StartButton") start = b;
  }
  if (!skip || !start) return false;
  skip->click();
  start->click();
  return true;
}

}  // namespace

void addRunCommand(CLI::App& app, RunOptions& o) {
  CLI::App* run = app.add_subcommand("run", "Run the viewer on a marker table, through a camera");
  run->add_option("--sheet-key", o.sheetKey, "The key of the spreadsheet that holds the marker table")->required();
  run->add_option("--sheet-name", o.sheetName, "The sheet of the marker table")->capture_default_str();
  run->add_option("--sheet-host", o.sheetHost, "The spreadsheet service (default: the public one)");
  run->add_option("--camera", o.camera, "A webcam index, a video file or a folder of stills")->capture_default_str();
  run->add_option("--data-dir", o.dataDir, "The data folder (default: $XDG_DATA_HOME/quillmark)");
  run->add_option("--platform", o.platform,
                  "Preview what a device of this kind fetches: android, ios, windows-editor, mac-editor, linux");
  run->add_flag("--headless", o.headless, "No window: write the composed frames to --out");
  run->add_option("--out", o.out, "With --headless: the MP4 file to write");
  run->add_option("--frames", o.frames, "Stop after this many frames")->check(CLI::NonNegativeNumber);
  run->add_option("--width", o.width, "Screen width in pixels")->check(CLI::Range(160, 7680))->capture_default_str();
  run->add_option("--height", o.height, "Screen height in pixels")->check(CLI::Range(120, 4320))->capture_default_str();
  run->add_option("--admin-password-hash", o.adminPasswordHash,
                  "The admin menu's password, as quillmark hash-password prints it")
      ->envname("QUILLMARK_ADMIN_PASSWORD_HASH");
  run->add_option("--log-file", o.logFile, "Write the full debug log to this file");
  run->add_flag("--verbose", o.verbose, "Show the full debug log, and OpenCV's warnings, on the terminal too");
  run->add_flag("--intro", o.intro, "Headless: show the run as a first launch (tutorial, Start panel)");
  run->add_option("--fps", o.fps, "Frames per second of stills, and of the output of a webcam run")
      ->check(CLI::Range(1.0, 240.0))
      ->capture_default_str();
  run->add_option("--sample-image-url", o.sampleImageURL,
                  "A well-textured JPEG on the web to make into an extra target once tracking starts");
  run->add_option("--website", o.website, "The menu's website entry")->capture_default_str();
  run->add_option("--contact", o.contactMail, "The menu's contact entry, a mailto: link")->capture_default_str();
  run->callback([&o] {
    if (o.headless && o.out.empty()) throw CLI::ValidationError("run", "--headless needs --out FILE.mp4");
    if (!o.platform.empty() && !platformOfName(o.platform))
      throw CLI::ValidationError("--platform", "unknown platform " + o.platform);
  });
}

namespace {

// What a run shows on the terminal: the progress line and the run's events over it.
struct RunTerminal {
  bool terminal = isTerminal(stderr);
  TerminalProgress progress{stderr, terminal};
  RunEvents events{progress};
};

// What a run is made of before its first frame: the camera, the clock a file's frames
// advance, the viewer and the video it writes. The viewer reads the clock and the camera in
// place: a setup is never moved.
struct RunSetup {
  // A webcam runs on the real clock; a video file or stills advance the viewer's clock one
  // camera frame at a time, so a file plays at its own pace however fast frames are made.
  bool live = false;
  double frameSeconds = 0;
  ManualClock fileClock;
  EndAwareSource* camera = nullptr;
  std::unique_ptr<Viewer> viewer;
  std::unique_ptr<VideoFile> video;
};

// Opens the camera, makes the viewer and its output (the video file, or the window); false,
// said on the terminal, when one of them cannot be had.
bool prepareRun(const RunOptions& o, RunTerminal& out, RunSetup& setup) {
  // OpenCV and FFmpeg write warnings of their own to the terminal (a clip's odd
  // timestamps, say), which mean nothing to an editor.
  if (!o.verbose) cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  showFfmpegMessages(o.verbose);
  const bool live = !o.camera.empty() && std::all_of(o.camera.begin(), o.camera.end(), [](char c) { return c >= '0' && c <= '9'; });
  setup.live = live;
  auto source = std::make_unique<EndAwareSource>(cameraOf(o.camera, o.threads.camera));
  setup.camera = source.get();
  if (Status opened = source->open(); !opened) {
    std::fprintf(stderr, "run: cannot open the camera %s: %s\n", o.camera.c_str(), opened.error().c_str());
    return false;
  }
  // A video file keeps its own rate, so the output lasts as long as the clip.
  double fps = o.fps;
  if (const double own = setup.camera->frameRate(); !live && own > 0) fps = own;
  setup.frameSeconds = 1.0 / fps;

  ViewerOptions vo;
  vo.desktop.dataFolder = o.dataDir;
  vo.desktop.logFile = o.logFile;
  vo.desktop.logToStderr = false;
  vo.desktop.threads = o.threads;
  if (!o.platform.empty()) vo.desktop.platformKind = platformOfName(o.platform);
  vo.scene.sheetKey = o.sheetKey;
  vo.scene.sheetName = o.sheetName;
  vo.scene.sheetHost = o.sheetHost;
  vo.scene.adminPasswordHash = o.adminPasswordHash;
  vo.scene.sampleImageURL = o.sampleImageURL;
  vo.scene.website = o.website;
  vo.scene.contactMail = o.contactMail;
  vo.camera = std::move(source);
  vo.screen = {o.width, o.height};
  if (!live) vo.clock = &setup.fileClock;
  auto made = Viewer::create(std::move(vo));
  if (!made) {
    std::fprintf(stderr, "run: %s\n", made.error().c_str());
    return false;
  }
  setup.viewer = std::move(made).value();
  Viewer& viewer = *setup.viewer;
  viewer.platform().log().addSink([&out, &o](std::string_view line) {
    out.events.logLine(line);
    if (o.verbose) out.progress.line(terminalText(line, out.terminal));
  });

  if (o.headless) {
    VideoEncoder* encoder = viewer.platform().bundle().videoEncoder;
    if (!encoder) {
      std::fprintf(stderr, "run: this build cannot write video files\n");
      return false;
    }
    auto file = encoder->create(o.out, o.width, o.height, fps);
    if (!file) {
      std::fprintf(stderr, "run: cannot write %s: %s\n", o.out.c_str(), file.error().c_str());
      return false;
    }
    setup.video = std::move(file).value();
  } else if (Status shown = viewer.openWindow("Quillmark"); !shown) {
    std::fprintf(stderr, "run: cannot open a window (%s); run with --headless --out FILE.mp4 instead\n",
                 shown.error().c_str());
    return false;
  }
  return true;
}

// What the frame loop leaves for the summary.
struct RunFrames {
  int frames = 0;
  std::vector<double> frameMs;
  double seconds = 0;
};

// The frames, until the user quits, the camera ends or the frame count is reached.
RunFrames runFrames(const RunOptions& o, RunTerminal& out, RunSetup& setup) {
  Viewer& viewer = *setup.viewer;
  const bool live = setup.live;
  std::signal(SIGINT, [](int) { interrupted = true; });
  std::signal(SIGTERM, [](int) { interrupted = true; });
  viewer.start();
  // Nobody is there to tap through a headless run's first screens.
  const bool pressThrough = o.headless && !o.intro;
  bool pressed = false;
  RunFrames r;
  while (!viewer.quitRequested() && !interrupted) {
    const auto started = std::chrono::steady_clock::now();
    if (!live) setup.fileClock.advance(setup.frameSeconds);
    viewer.frame();
    r.seconds = viewer.world().time().time;
    // The AR scene comes up at the end of a frame; pressing before the next one renders
    // keeps the tutorial and the Start panel out of every frame written.
    if (pressThrough && !pressed && viewer.world().activeScene().name() == kArSceneName)
      pressed = pressReturningUserStart(viewer.world());
    // The frames before tracking starts show no camera image, and the one that found the
    // camera ended shows no new one; leaving them out keeps the output as long as the clip.
    if (setup.video && setup.camera->framesRead() > 0 && !setup.camera->ended())
      if (PicturePtr f = viewer.compositor().finishedFrame()) (void)setup.video->addFrame(*f);
    // The whole frame's cost: the viewer's frame, its composition and its encoding.
    r.frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    // On screen, and from a webcam, frames come no faster than a camera's rate.
    if (live || viewer.hasWindow()) std::this_thread::sleep_until(started + std::chrono::duration<double>(setup.frameSeconds));
    out.events.frame(viewer.world(), r.seconds);
    out.progress.poll(viewer.world());
    ++r.frames;
    if (o.frames > 0 && r.frames >= o.frames) break;
    if (setup.camera->ended()) break;
  }
  return r;
}

// Finishes the video and prints the run's summary; the run's exit code.
int reportRun(const RunOptions& o, RunTerminal& out, RunSetup& setup, RunFrames& r) {
  RunEvents& events = out.events;
  events.frame(setup.viewer->world(), r.seconds);
  events.finish(r.seconds);
  out.progress.finish();
  std::string written;
  if (setup.video) {
    auto done = setup.video->finish();
    if (!done) {
      std::fprintf(stderr, "run: the video could not be finished: %s\n", done.error().c_str());
      return kRunFailed;
    }
    written = *done;
  }
  events.printSummary(stderr, r.frames, FrameTimes::of(std::move(r.frameMs)), written);
  if (o.headless && !events.hadTable()) {
    std::fprintf(stderr, "run: there was no marker table: the sheet could not be fetched and none is stored in the data "
                         "folder (see quillmark check --sheet-key %s)\n", o.sheetKey.c_str());
    return kRunNoTable;
  }
  return kRunOk;
}

}  // namespace

int runViewer(const RunOptions& o) {
  RunTerminal out;
  RunSetup setup;
  if (!prepareRun(o, out, setup)) return kRunFailed;
  RunFrames frames = runFrames(o, out, setup);
  return reportRun(o, out, setup, frames);
}

}  // namespace qm
