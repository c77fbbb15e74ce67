#include "app/CheckCommand.h"

#include "catalogue/CheckMarkerTable.h"
#include "catalogue/FetchedTable.h"
#include "catalogue/SheetAddress.h"
#include "platform/desktop/CurlHttpClient.h"
#include "platform/desktop/OpenCvPictures.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace qm {
namespace {

struct Fetched {
  bool ok = false;
  std::string text;  // the table, or why there is none
};

Fetched readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {false, "cannot open " + path};
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return {false, "cannot read " + path};
  return {true, s.str()};
}

Fetched fetchSheet(const CheckOptions& o) {
  OpenCvPictures pictures;
  CurlHttpClient http(pictures);
  const std::string url = sheetAddress(o.sheetHost, o.sheetKey, o.sheetName);
  HttpRequest request = http.get(url);
  // No frame loop here: poll until the client's own timeouts end the request.
  while (!request.isDone()) {
    http.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (request.failed()) return {false, "the sheet could not be fetched from " + url + ": " + request.error()};
  if (std::string why = whyNotAMarkerTable(request.text()); !why.empty())
    return {false, "the sheet service answered, but " + why};
  return {true, request.text()};
}

void printText(const TableCheck& check) {
  if (!check.accepted) {
    std::cout << "rejected: " << check.error << "\n";
    return;
  }
  std::cout << "accepted: " << check.records.size() << " records\n";
  for (const TableWarning& w : check.warnings)
    std::cout << "warning: row " << w.row << ", column " << w.column << ": " << w.message << "\n";
}

}  // namespace

void addCheckCommand(CLI::App& app, CheckOptions& options) {
  CLI::App* check = app.add_subcommand("check", "Validate a marker table (a stored CSV file, or the sheet itself)");
  check->add_option("file", options.file, "A stored marker table (CSV)");
  auto* key = check->add_option("--sheet-key", options.sheetKey, "The spreadsheet's document key");
  auto* name = check->add_option("--sheet-name", options.sheetName, "The sheet's name inside the document");
  check->add_option("--sheet-host", options.sheetHost, "The sheet service's address")->capture_default_str();
  check->add_option("--format", options.format, "text or json")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  check->add_option("--decimal-separator", options.decimalSeparator,
                    "Decimal separator for number cells without '.' (the device culture)")
      ->check(CLI::IsMember({".", ","}))
      ->capture_default_str();
  key->needs(name);
  name->needs(key);
  check->callback([&options] {
    if (options.file.empty() == options.sheetKey.empty())
      throw CLI::ValidationError("check", "give either FILE or --sheet-key with --sheet-name");
  });
}

int runCheck(const CheckOptions& o) {
  const Fetched table = o.file.empty() ? fetchSheet(o) : readFile(o.file);
  if (!table.ok) {
    if (o.format == "json") {
      std::cout << nlohmann::json{{"accepted", false}, {"error", table.text}}.dump(2) << "\n";
    }
    std::cerr << "quillmark check: " << table.text << "\n";
    return 1;
  }
  NumberCulture culture = NumberCulture::invariant();
  if (o.decimalSeparator == ",") culture = NumberCulture{",", "."};
  const TableCheck check = checkMarkerTable(table.text, culture);
  if (o.format == "json") {
    std::cout << toJson(check) << "\n";
  } else {
    printText(check);
  }
  return check.accepted ? 0 : 2;
}

}  // namespace qm
