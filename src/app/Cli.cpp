#include "app/Cli.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace qm {

int runCli(int argc, char** argv) {
  CLI::App app{"Quillmark: a marker-based AR viewer", "quillmark"};
  app.set_version_flag("--version", std::string("quillmark ") + QM_VERSION);
  app.require_subcommand(0, 1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (app.get_subcommands().empty()) {
    std::cout << app.help();
  }
  return 0;
}

}  // namespace qm
