/*
 * Parses the command line and picks what runs: check returns its own exit code, a parse exception
 * ends through app.exit, and no subcommand prints the help.
 */
#include "app/Cli.h"

#include "app/CheckCommand.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace qm {

int runCli(int argc, char** argv) {
  CLI::App app{"Quillmark: a marker-based AR viewer", "quillmark"};
  app.set_version_flag("--version", std::string("quillmark ") + QM_VERSION);
  app.require_subcommand(0, 1);
  CheckOptions check;
  addCheckCommand(app, check);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (app.got_subcommand("check")) return runCheck(check);
  std::cout << app.help();
  return 0;
}

}  // namespace qm
