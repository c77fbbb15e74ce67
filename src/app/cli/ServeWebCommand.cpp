/*
 * Checks the site folder, starts a loopback server, generates the demo content in memory and
 * serves both until a signal arrives. The server starts before the content is made because the
 * content is built around its base URL. The sheet settings are written last, once every category
 * has been added to them. A failure on the way returns 1 before anything is served.
 */
#include "app/cli/ServeWebCommand.h"

#include "app/demo/DemoContent.h"
#include "app/demo/DemoServer.h"
#include "app/scenes/SceneSettingsJson.h"
#include "categories/DemoCategories.h"
#include "desktop/media/OpenCvPictures.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace qm {
namespace {

// The signal handlers do no more than set this; the wait loop in runServeWeb polls it and ends the
// run.
std::atomic<bool> interrupted{false};

}  // namespace

// The options are bound by reference and filled when the command line is parsed, so o must outlive
// the parse.
void addServeWebCommand(CLI::App& app, ServeWebOptions& o) {
  CLI::App* serve = app.add_subcommand(
      "serve-web", "Serve the browser build's site and the demo's sample content on a loopback port");
  serve->add_option("--site", o.site, "The site folder scripts/web builds (build-web/site)")->required();
  serve->add_option("--port", o.port, "Port on 127.0.0.1 (0: a free one)")->check(CLI::Range(0, 65535))->capture_default_str();
  serve->add_flag("--quiet", o.quiet, "No line for each request");
}

int runServeWeb(const ServeWebOptions& options) {
  namespace fs = std::filesystem;
  // With an error code, a missing or unreadable path gives false instead of an exception.
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(options.site) / "index.html", ec)) {
    std::fprintf(stderr, "serve-web: %s has no index.html: build the site first (scripts/web)\n", options.site.c_str());
    return 1;
  }
  auto server = DemoServer::start(options.port);
  if (!server) {
    std::fprintf(stderr, "serve-web: %s\n", server.error().c_str());
    return 1;
  }
  const std::string base = (*server)->baseUrl();
  std::fprintf(stderr, "serve-web: generating the sample content\n");
  // The process id keeps runs at the same time out of each other's folder.
  const fs::path work = fs::temp_directory_path(ec) / ("quillmark-serve-web-" + std::to_string(::getpid()));
  auto site = makeDemoSite(base, work.string());
  // Removed before the result is checked, so a failed generation leaves no folder behind either;
  // errors of the removal are ignored.
  fs::remove_all(work, ec);
  if (!site) {
    std::fprintf(stderr, "serve-web: the sample content cannot be made: %s\n", site.error().c_str());
    return 1;
  }
  ArSceneSettings sheet;
  sheet.sheetKey = site->sheetKey;
  sheet.sheetName = site->sheetName;
  // Points the page at this server for the sheet, in place of the spreadsheet service.
  sheet.sheetHost = base;
  OpenCvPictures pictures;
  for (DemoCategory& c : demoCategories(base + "/categories", pictures)) {
    site->files["/categories/" + c.pictureName] = {std::move(c.png), "image/png"};
    sheet.categories.push_back(c.metadata);
  }
  site->files[kDemoSheetPath] = {sceneSettingsJson(sheet), "application/json"};
  if (Status folder = (*server)->serveFolder(options.site); !folder) {
    std::fprintf(stderr, "serve-web: %s\n", folder.error().c_str());
    return 1;
  }
  // Each line is flushed, so a reader behind a pipe sees requests as they come.
  if (!options.quiet)
    (*server)->setRequestLog([](const std::string& path, int status) {
      std::printf("serve-web: %d %s\n", status, path.c_str());
      std::fflush(stdout);
    });
  (*server)->serve(site->files);

  // Replaces the default action, which would end the process at once. The loop below notices the
  // flag within about 100 ms and returns 0.
  std::signal(SIGINT, [](int) { interrupted = true; });
  std::signal(SIGTERM, [](int) { interrupted = true; });
  std::printf("serve-web: the viewer with the demo sheet is at %s/\n", base.c_str());
  std::printf("serve-web: with a sheet of your own: %s/?sheet-key=KEY&sheet-name=NAME&sheet-host=HOST\n", base.c_str());
  std::printf("serve-web: Ctrl-C stops it\n");
  std::fflush(stdout);
  while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::fprintf(stderr, "serve-web: stopped\n");
  return 0;
}

}  // namespace qm
