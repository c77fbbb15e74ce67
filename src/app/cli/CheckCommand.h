#pragma once
// quillmark check: validates a marker table for content editors.

#include "desktop/net/CurlHttpClient.h"

#include <string>

namespace CLI {
class App;
}

namespace qm {

struct CheckOptions {
  std::string file;
  std::string sheetKey;
  std::string sheetName = "Sheet1";
  std::string sheetHost = "https://docs.google.com";
  std::string format = "text";
  std::string decimalSeparator = ".";
  std::string at;  // HH:MM: what each time-range row shows then
  bool rows = false;          // print what each row shows
  bool fetchMarkers = false;  // download the marker pictures and rate them as targets
  HttpClientSettings http;  // the fetch's limits
};

// Adds the subcommand; options are filled when it is parsed, and must outlive app.
void addCheckCommand(CLI::App& app, CheckOptions& options);
// 0 accepted, 2 rejected, 1 when the file or the sheet could not be read.
int runCheck(const CheckOptions& options);

}  // namespace qm
