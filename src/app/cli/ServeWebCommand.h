#pragma once
// quillmark serve-web: serves the browser build's site folder and, beside it, the demo's
// sample content (the same that quillmark demo makes) on a loopback port, and prints the
// page's address. Without a sheet in its address the page asks this server for the demo
// sheet at kDemoSheetPath. It serves until interrupted, printing each request it answers.

#include <string>

namespace CLI {
class App;
}

namespace qm {

// Where the page finds the demo sheet's settings (see SceneSettingsJson.h).
inline constexpr const char* kDemoSheetPath = "/demo-sheet.json";

struct ServeWebOptions {
  std::string site;  // the folder scripts/web builds: index.html and what it loads
  int port = 0;      // 0: a free port
  bool quiet = false;  // no line per request
};

void addServeWebCommand(CLI::App& app, ServeWebOptions& options);
// 0 after an interrupted run; 1 when the site or the demo cannot be served.
int runServeWeb(const ServeWebOptions& options);

}  // namespace qm
