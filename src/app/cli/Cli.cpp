#include "app/cli/Cli.h"

#include "app/cli/CameraClipCommand.h"
#include "app/cli/CheckCommand.h"
#include "app/cli/DemoCommand.h"
#include "app/cli/HashPasswordCommand.h"
#include "app/cli/RunCommand.h"
#include "app/cli/ServeWebCommand.h"
#include "app/cli/TrackCommand.h"

#include <CLI/CLI.hpp>
#include <opencv2/core/utility.hpp>

#include <iostream>

namespace qm {

int runCli(int argc, char** argv) {
  CLI::App app{"Quillmark: a marker-based AR viewer", "quillmark"};
  app.set_version_flag("--version", std::string("quillmark ") + QM_VERSION);
  app.require_subcommand(0, 1);
  // The budget may be given after the command's name as well: "quillmark run --threads 2".
  app.fallthrough();
  int threads = kDefaultThreadBudget;
  app.add_option("--threads", threads, "The threads tracking, decoding and encoding may use together")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  CheckOptions check;
  addCheckCommand(app, check);
  TrackOptions track;
  addTrackCommand(app, track);
  DemoOptions demo;
  addDemoCommand(app, demo);
  RunOptions run;
  addRunCommand(app, run);
  addHashPasswordCommand(app);
  ServeWebOptions serveWeb;
  addServeWebCommand(app, serveWeb);
  CameraClipOptions clip;
  addCameraClipCommand(app, clip);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  // OpenCV's pool, which the tracker's matching and pose run on, would take a thread for
  // every core of the machine; a phone has few, and the frame has other work for them.
  cv::setNumThreads(openCvThreadsFor(threads));
  run.threads = demo.threads = track.threads = MediaThreads::forBudget(threads);
  if (app.got_subcommand("check")) return runCheck(check);
  if (app.got_subcommand("track")) return runTrack(track);
  if (app.got_subcommand("demo")) return runDemo(demo);
  if (app.got_subcommand("run")) return runViewer(run);
  if (app.got_subcommand("hash-password")) return runHashPassword();
  if (app.got_subcommand("serve-web")) return runServeWeb(serveWeb);
  if (app.got_subcommand("camera-clip")) return runCameraClip(clip);
  std::cout << app.help();
  return 0;
}

}  // namespace qm
