/*
 * Loads a marker table from a stored file or from the sheet service, checks it and reports the
 * result as text or JSON. addCheckCommand binds the flags to the caller's CheckOptions, which
 * parsing fills in. runCheck then takes the table's text through checkMarkerTable and, if it is
 * accepted, adds the time window warnings and what shows at the asked time. The exit code tells
 * the cases apart: 0 for an accepted table, 1 when there is no table to check or --at is
 * malformed, 2 for a rejected table.
 */
#include "app/CheckCommand.h"

#include "catalogue/CheckMarkerTable.h"
#include "catalogue/FetchedTable.h"
#include "catalogue/SheetAddress.h"
#include "content/TimeWindowCheck.h"
#include "platform/desktop/CurlHttpClient.h"
#include "platform/desktop/OpenCvPictures.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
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
  // An empty file sets the fail bit on s alone, so it comes back as an empty text with ok true and
  // is left for the table check to judge.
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
    // The pause keeps the wait from spinning a processor core between polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (request.failed()) return {false, "the sheet could not be fetched from " + url + ": " + request.error()};
  // A request can succeed and still bring something other than a table, so the text is examined
  // too; an empty reason means it may pass.
  if (std::string why = whyNotAMarkerTable(request.text()); !why.empty())
    return {false, "the sheet service answered, but " + why};
  return {true, request.text()};
}

struct TimeOfDay {
  int hour = 0, minute = 0;
};

// The fourth conversion matches only when something follows the minutes, so exactly 3 matches
// means nothing trails: "12:30" gives 3, "12:30x" gives 4 and "12" gives 1. Leading zeros are not
// required, so "9:5" reads as 09:05.
std::optional<TimeOfDay> parseAt(const std::string& text) {
  int h = -1, m = -1;
  char colon = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &h, &colon, &m, &extra) != 3 || colon != ':') return std::nullopt;
  if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  return TimeOfDay{h, m};
}

std::string describe(const ShownAtTime& s) {
  switch (s.outcome) {
    case ShownAtTime::Outcome::Variant:
      return "variant " + std::to_string(s.variant) + " " + s.url + (s.link.empty() ? "" : " link " + s.link);
    case ShownAtTime::Outcome::Nothing:
      return "nothing (no window holds that time; the link stays the previous marker's)";
    case ShownAtTime::Outcome::Stops:
      return "nothing: the found event stops: " + s.error;
  }
  // Reached only by a value outside the enumeration; the switch has no default.
  return {};
}

void printText(const TableCheck& check, const std::vector<ShownAtTime>& shown, const std::string& at) {
  if (!check.accepted) {
    std::cout << "rejected: " << check.error << "\n";
    return;
  }
  std::cout << "accepted: " << check.records.size() << " records\n";
  for (const TableWarning& w : check.warnings)
    std::cout << "warning: row " << w.row << ", column " << w.column << ": " << w.message << "\n";
  for (const ShownAtTime& s : shown)
    std::cout << "at " << at << ": row " << s.row << " (" << s.ImageTargetName << ") shows " << describe(s) << "\n";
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
  check->add_option("--at", options.at, "HH:MM: print what each time-range row shows at that time");
  check->add_option("--decimal-separator", options.decimalSeparator,
                    "Decimal separator for number cells without '.' (the device culture)")
      ->check(CLI::IsMember({".", ","}))
      ->capture_default_str();
  // Each option needs the other, so half a sheet address is refused while parsing.
  key->needs(name);
  name->needs(key);
  check->callback([&options] {
    // Equal emptiness means both sources were given or neither was; exactly one must be present.
    if (options.file.empty() == options.sheetKey.empty())
      throw CLI::ValidationError("check", "give either FILE or --sheet-key with --sheet-name");
  });
}

int runCheck(const CheckOptions& o) {
  const Fetched table = o.file.empty() ? fetchSheet(o) : readFile(o.file);
  if (!table.ok) {
    if (o.format == "json") {
      // With JSON output the failure also goes to stdout, so a program reading it still gets an
      // object with accepted set to false.
      std::cout << nlohmann::json{{"accepted", false}, {"error", table.text}}.dump(2) << "\n";
    }
    std::cerr << "quillmark check: " << table.text << "\n";
    return 1;
  }
  NumberCulture culture = NumberCulture::invariant();
  if (o.decimalSeparator == ",") culture = NumberCulture{",", "."};
  std::optional<TimeOfDay> at;
  // An empty --at leaves the time unset, while a malformed one ends the run before the table is
  // checked.
  if (!o.at.empty() && !(at = parseAt(o.at))) {
    std::cerr << "quillmark check: --at takes a time as HH:MM (00:00 to 23:59), not '" << o.at << "'\n";
    return 1;
  }
  TableCheck check = checkMarkerTable(table.text, culture);
  std::vector<ShownAtTime> shown;
  if (check.accepted) {
    for (TableWarning& w : checkTimeWindows(check.records, culture)) check.warnings.push_back(std::move(w));
    // Merges the two lists by row. Being stable, it keeps the table check's warnings ahead of the
    // window warnings of the same row: rows 2, 5 and then 2, 3 become 2, 2, 3, 5.
    std::stable_sort(check.warnings.begin(), check.warnings.end(),
                     [](const TableWarning& a, const TableWarning& b) { return a.row < b.row; });
    if (at) shown = whatShowsAt(check.records, at->hour, at->minute, culture);
  }
  if (o.format == "json") {
    // The report is parsed back into an object so that "at" can be added beside its own fields.
    // For a rejected table, shown is empty and "at" carries an empty row list.
    nlohmann::json j = nlohmann::json::parse(toJson(check));
    if (at) {
      nlohmann::json rows = nlohmann::json::array();
      for (const ShownAtTime& s : shown) {
        const char* outcome = s.outcome == ShownAtTime::Outcome::Variant   ? "variant"
                              : s.outcome == ShownAtTime::Outcome::Nothing ? "nothing"
                                                                           : "stops";
        nlohmann::json r{{"row", s.row}, {"Number", s.Number}, {"ImageTargetName", s.ImageTargetName},
                         {"outcome", outcome}};
        if (s.outcome == ShownAtTime::Outcome::Variant) r.update({{"variant", s.variant}, {"url", s.url}, {"link", s.link}});
        if (s.outcome == ShownAtTime::Outcome::Stops) r["error"] = s.error;
        rows.push_back(r);
      }
      j["at"] = {{"time", o.at}, {"rows", rows}};
    }
    std::cout << j.dump(2) << "\n";
  } else {
    printText(check, shown, o.at);
  }
  return check.accepted ? 0 : 2;
}

}  // namespace qm
