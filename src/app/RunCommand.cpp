/*
 * Runs the viewer on a camera source, either in a window or headless into a video file.
 * addRunCommand binds the flags to RunOptions and refuses bad combinations while parsing;
 * runViewer opens the camera, builds the viewer around it and steps it frame by frame. The loop
 * ends on a quit request, a signal, the frame limit or a source that has run out. The video is
 * finished after the loop, so each of these ways out still completes it.
 */
#include "app/RunCommand.h"

#include "app/TerminalProgress.h"
#include "app/Viewer.h"
#include "platform/VideoEncoder.h"
#include "platform/desktop/Compositor.h"
#include "platform/desktop/SdlWindow.h"
#include "platform/desktop/camera/StillsFolderSource.h"
#include "platform/desktop/camera/VideoCaptureSource.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace qm {

namespace {

// Set by the signal handlers and read by the frame loop. Nothing clears it, so a signal that comes
// before the loop starts still ends the run.
std::atomic<bool> interrupted{false};

// Notes when its source has no more frames, so that a headless run on a video file ends
// with the file.
class EndAwareSource final : public FrameSource {
 public:
  explicit EndAwareSource(std::unique_ptr<FrameSource> inner) : inner_(std::move(inner)) {}
  Status open() override { return inner_->open(); }
  std::optional<Picture> read() override {
    auto frame = inner_->read();
    // The first read without a picture marks the end for good; a later successful read does not
    // take it back.
    if (!frame) ended_ = true;
    return frame;
  }
  CameraIntrinsics intrinsics() const override { return inner_->intrinsics(); }
  FrameSize frameSize() const override { return inner_->frameSize(); }
  bool ended() const { return ended_; }

 private:
  // Owned here, while the viewer owns this wrapper in turn.
  std::unique_ptr<FrameSource> inner_;
  bool ended_ = false;
};

// Tries the meanings in a fixed order: digits only are a device index, an existing folder is a set
// of stills, and the rest goes to video capture as a string. A file or folder named "12" is
// therefore taken as device 12 unless its path is written another way, such as "./12".
std::unique_ptr<FrameSource> cameraOf(const std::string& spec) {
  if (!spec.empty() && std::all_of(spec.begin(), spec.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::make_unique<VideoCaptureSource>(std::stoi(spec));
  std::error_code ec;
  // The error code overload makes a missing or unreadable path count as no folder instead of
  // throwing.
  if (std::filesystem::is_directory(spec, ec)) return std::make_unique<StillsFolderSource>(spec);
  return std::make_unique<VideoCaptureSource>(spec);
}

// Compares names with case ignored, hyphens dropped from the given name and spaces dropped from
// the known one, so "windows-editor" is compared as "windowseditor". Returns nothing when no kind
// matches.
std::optional<PlatformKind> platformOfName(const std::string& name) {
  for (PlatformKind k : {PlatformKind::Android, PlatformKind::IOS, PlatformKind::WindowsEditor, PlatformKind::MacEditor,
                         PlatformKind::Linux}) {
    std::string n = platformKindName(k);
    // tolower is undefined for negative values, so the characters are taken as unsigned.
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string want = name;
    std::transform(want.begin(), want.end(), want.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    want.erase(std::remove(want.begin(), want.end(), '-'), want.end());
    n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
    if (n == want) return k;
  }
  return std::nullopt;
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
  run->add_option("--log-file", o.logFile, "Also write the debug log to this file");
  run->add_option("--sample-image-url", o.sampleImageURL,
                  "A well-textured JPEG on the web to make into an extra target once tracking starts");
  run->add_option("--website", o.website, "The menu's website entry")->capture_default_str();
  run->add_option("--contact", o.contactMail, "The menu's contact entry, a mailto: link")->capture_default_str();
  // Runs as part of parsing and holds o by reference, so the options must outlive the parse.
  // Refusing an unknown platform here means runViewer's own lookup of that name finds a kind.
  run->callback([&o] {
    if (o.headless && o.out.empty()) throw CLI::ValidationError("run", "--headless needs --out FILE.mp4");
    if (!o.platform.empty() && !platformOfName(o.platform))
      throw CLI::ValidationError("--platform", "unknown platform " + o.platform);
  });
}

int runViewer(const RunOptions& o) {
  // A webcam runs on the real clock; a video file or stills advance the viewer's clock one
  // camera frame at a time, so a file plays at its own pace however fast frames are made.
  const bool live = !o.camera.empty() && std::all_of(o.camera.begin(), o.camera.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Declared ahead of the viewer that is given its address, so it is destroyed after it.
  ManualClock fileClock;
  constexpr double kFrameSeconds = 1.0 / 30;
  auto source = std::make_unique<EndAwareSource>(cameraOf(o.camera));
  // Ownership moves into the viewer's options below; this plain pointer stays behind so that the
  // loop can ask whether the source has ended.
  EndAwareSource* camera = source.get();
  // Opened before the viewer is built, so a bad camera is reported by its name and nothing else
  // has been started.
  if (Status opened = source->open(); !opened) {
    std::fprintf(stderr, "run: cannot open the camera %s: %s\n", o.camera.c_str(), opened.error().c_str());
    return 1;
  }

  ViewerOptions vo;
  vo.desktop.dataFolder = o.dataDir;
  vo.desktop.logFile = o.logFile;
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
  // For a live camera the clock option is left at its default.
  if (!live) vo.clock = &fileClock;
  auto made = Viewer::create(std::move(vo));
  if (!made) {
    std::fprintf(stderr, "run: %s\n", made.error().c_str());
    return 1;
  }
  Viewer& viewer = **made;

  std::unique_ptr<VideoFile> video;
  if (o.headless) {
    VideoEncoder* encoder = viewer.platform().bundle().videoEncoder;
    if (!encoder) {
      std::fprintf(stderr, "run: this build cannot write video files\n");
      return 1;
    }
    // The rate of 30 matches kFrameSeconds, so a video made from a file or stills plays at the
    // pace the viewer's clock ran.
    auto file = encoder->create(o.out, o.width, o.height, 30);
    if (!file) {
      std::fprintf(stderr, "run: cannot write %s: %s\n", o.out.c_str(), file.error().c_str());
      return 1;
    }
    video = std::move(file).value();
  } else if (Status shown = viewer.openWindow("Quillmark"); !shown) {
    std::fprintf(stderr, "run: cannot open a window (%s); run with --headless --out FILE.mp4 instead\n",
                 shown.error().c_str());
    return 1;
  }

  // The handlers only raise the flag. The loop then leaves in the normal way, and the video and
  // the progress line are still finished.
  std::signal(SIGINT, [](int) { interrupted = true; });
  std::signal(SIGTERM, [](int) { interrupted = true; });
  TerminalProgress progress(stderr, isTerminal(stderr));
  viewer.start();
  int frames = 0;
  while (!viewer.quitRequested() && !interrupted) {
    const auto started = std::chrono::steady_clock::now();
    // Advanced before the frame is made, so the first frame already sees 1/30 second; after 90
    // frames the clock has moved 3 seconds.
    if (!live) fileClock.advance(kFrameSeconds);
    viewer.frame();
    // On screen, and from a webcam, frames come no faster than a camera's rate.
    if (live || viewer.hasWindow()) std::this_thread::sleep_until(started + std::chrono::duration<double>(kFrameSeconds));
    progress.poll(viewer.world());
    // The compositor may have no finished frame yet; that turn then adds nothing to the video.
    if (video)
      if (PicturePtr f = viewer.compositor().finishedFrame()) (void)video->addFrame(*f);
    // Counted before the limit is tested, so --frames 10 makes exactly ten turns; 0 sets no limit.
    ++frames;
    if (o.frames > 0 && frames >= o.frames) break;
    // Tested after the frame, so the turn in which the source ran dry is still shown and counted.
    if (camera->ended()) break;
  }
  // Closes a bar still on screen, so the messages below start on a line of their own.
  progress.finish();
  if (video) {
    auto done = video->finish();
    if (!done) {
      std::fprintf(stderr, "run: the video could not be finished: %s\n", done.error().c_str());
      return 1;
    }
    std::fprintf(stderr, "run: %d frames written to %s\n", frames, done->c_str());
  }
  return 0;
}

}  // namespace qm
