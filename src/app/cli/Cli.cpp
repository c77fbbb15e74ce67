#include "app/cli/Cli.h"

#include "app/cli/CameraClipCommand.h"
#include "app/cli/CheckCommand.h"
#include "app/cli/DemoCommand.h"
#include "app/cli/HashPasswordCommand.h"
#include "app/cli/RunCommand.h"
#include "app/cli/ServeWebCommand.h"
#include "app/cli/TrackCommand.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace qm {

int runCli(int argc, char** argv) {
  CLI::App app{"Quillmark: a marker-based AR viewer", "quillmark"};
  app.set_version_flag("--version", std::string("quillmark ") + QM_VERSION);
  app.require_subcommand(0, 1);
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
