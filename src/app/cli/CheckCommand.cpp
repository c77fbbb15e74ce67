/*
 * Checks a marker table taken from a stored file or fetched from a sheet, and prints the verdict
 * as text or JSON. runCheck drives it: the text is loaded first, the table check gives records and
 * warnings, and an accepted table goes on to the time-window check and, if asked, the marker
 * ratings. The row listing and both printers work from those results and fetch nothing themselves.
 * A loading failure travels back as a value with its reason, so runCheck alone decides on output
 * and exit status. The row listing points into the checked records, which must stay in place until
 * printing is over.
 */
#include "app/cli/CheckCommand.h"

#include "app/cli/CheckMarkerRatings.h"
#include "cache/CacheNaming.h"
#include "catalogue/CheckMarkerTable.h"
#include "catalogue/FetchedTable.h"
#include "catalogue/GetSpreadsheetData.h"
#include "catalogue/SheetAddress.h"
#include "content/TimeWindowCheck.h"
#include "content/VariantSelection.h"
#include "services/packages/DiskPackageCache.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/net/CurlHttpClient.h"
#include "desktop/store/SqlitePreferenceStore.h"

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

// Opened as binary so that the checker sees the file's own bytes and line ends. An empty file is
// no failure here: it comes back as ok with empty text, and the table check judges it.
Fetched readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {false, "cannot open " + path};
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return {false, "cannot read " + path};
  return {true, s.str()};
}

// Three things can fail, tested in this order: the request itself, an answer that is no marker
// table, and a table that was cut short. The last is the one where the message suggests another
// try.
Fetched fetchSheet(const CheckOptions& o) {
  OpenCvPictures pictures;
  CurlHttpClient http(pictures, o.http);
  const std::string url = sheetAddress(o.sheetHost, o.sheetKey, o.sheetName);
  HttpRequest request = http.get(url);
  // No frame loop here: poll until the client's own timeouts end the request.
  while (!request.isDone()) {
    http.poll();
    // The pause keeps the wait from taking up a whole core, at the cost of noticing the end a few
    // milliseconds late.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (request.failed()) return {false, "the sheet could not be fetched from " + url + ": " + request.error()};
  if (std::string why = whyNotAMarkerTable(request.text()); !why.empty())
    return {false, "the sheet service answered, but " + why};
  if (std::string cut = whyFetchedTableIsCut(request.text()); !cut.empty())
    return {false, "the sheet service answered, but " + cut + "; try again"};
  return {true, request.text()};
}

struct TimeOfDay {
  int hour = 0, minute = 0;
};

// The fourth conversion is there to fail: "9:05" fills three fields and passes, while "9:05x"
// fills four and is refused. "24:00" fills three but falls to the range test. Leading zeros are
// not required, so "9:5" is read as 09:05.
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
  // Reached only if outcome holds none of the named values. With no default case, a compiler can
  // warn when an outcome is added and not described here.
  return {};
}

// What a found marker of the row shows, as --rows prints it.
struct RowContent {
  int row = 0;
  // Borrowed from the vector given to rowContents, which must outlive the rows and must not grow
  // or be reordered meanwhile.
  const SpreadsheetContentMetadata* record = nullptr;
  std::string kind;       // video, videoalpha, object or none
  std::string selection;  // time, random or first
  std::vector<NumberedVariant> variants;
  std::vector<std::string> gallery;  // ImageURL to ImageURL10, the non-empty ones
};

std::vector<RowContent> rowContents(const std::vector<SpreadsheetContentMetadata>& records) {
  std::vector<RowContent> rows;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const SpreadsheetContentMetadata& r = records[i];
    RowContent c;
    // Sheet rows count from 1 and the first is left for the header, so record 0 is row 2. This
    // holds as long as records has one entry for each sheet row, in order.
    c.row = static_cast<int>(i) + 2;
    c.record = &r;
    // variantKindOf decides whether there is a kind at all; the printed word is the cell's own
    // text in lower case.
    const VariantKind kind = variantKindOf(r.ContentType);
    std::string type = r.ContentType;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes outside ASCII.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    c.kind = kind == VariantKind::None ? "none" : type;
    // The two flags cancel out: with both set, or neither, the row falls back to its first
    // variant. UseTimeRange alone gives "time", and Random alone gives "random".
    c.selection = r.UseTimeRange == r.Random ? "first" : r.UseTimeRange ? "time" : "random";
    c.variants = collectVariants(r);
    // Without a selection mode only variant 1 is ever taken.
    if (c.selection == "first")
      std::erase_if(c.variants, [](const NumberedVariant& v) { return v.number != 1; });
    // Empty cells are skipped and the order is kept, so front() is the first filled cell: with
    // ImageURL empty and ImageURL2 filled, it is ImageURL2.
    for (const std::string* url : {&r.ImageURL, &r.ImageURL2, &r.ImageURL3, &r.ImageURL4, &r.ImageURL5, &r.ImageURL6,
                                   &r.ImageURL7, &r.ImageURL8, &r.ImageURL9, &r.ImageURL10})
      if (!url->empty()) c.gallery.push_back(*url);
    rows.push_back(std::move(c));
  }
  return rows;
}

// %g drops needless zeros, so 0.5 prints as "0.5" and 1 as "1". Its six significant digits at most
// fit well within the buffer.
std::string volumeText(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// A row of kind none skips the variant lines but still lists its pictures, audio and version.
// Start and end times are printed only when the time of day chooses, since they have no say
// otherwise.
void printRows(const std::vector<RowContent>& rows) {
  for (const RowContent& c : rows) {
    const SpreadsheetContentMetadata& r = *c.record;
    std::cout << "row " << c.row;
    if (!r.ImageTargetName.empty()) std::cout << " (" << r.ImageTargetName << ")";
    std::cout << ": marker " << (r.ImageTargetURL.empty() ? "(none)" : r.ImageTargetURL) << "\n";
    if (c.kind != "none") {
      std::cout << "  " << c.kind << ", "
                << (c.selection == "time" ? "by time of day" : c.selection == "random" ? "at random" : "variant 1 only")
                << (c.variants.empty() ? ": no variant" : "") << "\n";
      for (const NumberedVariant& v : c.variants) {
        std::cout << "    variant " << v.number << " " << v.variant.URL;
        if (c.selection == "time") std::cout << " from " << v.variant.StartTime << " to " << v.variant.EndTime;
        if (!v.variant.Link.empty()) std::cout << " link " << v.variant.Link;
        std::cout << "\n";
      }
    }
    if (c.gallery.size() == 1) std::cout << "  picture " << c.gallery.front() << "\n";
    if (c.gallery.size() > 1) std::cout << "  gallery of " << c.gallery.size() << " pictures, first " << c.gallery.front() << "\n";
    if (!r.AudioURL.empty()) std::cout << "  audio " << r.AudioURL << " at volume " << volumeText(r.AudioVolume) << "\n";
    std::cout << "  version " << r.Version << "\n";
  }
}

// Unlike the text form, each row carries the same keys, with empty strings or a zero count where
// there is nothing. Variants give start and end whatever the selection, "gallery" is the number of
// pictures, and "picture" is the first one's URL.
nlohmann::json rowsJson(const std::vector<RowContent>& rows) {
  nlohmann::json out = nlohmann::json::array();
  for (const RowContent& c : rows) {
    const SpreadsheetContentMetadata& r = *c.record;
    nlohmann::json variants = nlohmann::json::array();
    for (const NumberedVariant& v : c.variants)
      variants.push_back({{"variant", v.number}, {"url", v.variant.URL}, {"start", v.variant.StartTime},
                          {"end", v.variant.EndTime}, {"link", v.variant.Link}});
    out.push_back({{"row", c.row},
                   {"ImageTargetName", r.ImageTargetName},
                   {"marker", r.ImageTargetURL},
                   {"kind", c.kind},
                   {"selection", c.selection},
                   {"variants", variants},
                   {"picture", c.gallery.empty() ? std::string() : c.gallery.front()},
                   {"gallery", c.gallery.size()},
                   {"audio", r.AudioURL},
                   {"volume", r.AudioVolume},
                   {"version", r.Version}});
  }
  return out;
}

// The letter is added in brackets only when it says something new: column "Version" with letter
// "K" gives "Version (K)", while column "K" with letter "K" stays "K".
std::string columnOf(const TableWarning& w) {
  return w.letter.empty() || w.letter == w.column ? w.column : w.column + " (" + w.letter + ")";
}

void printText(const TableCheck& check, const std::vector<ShownAtTime>& shown, const std::string& at) {
  if (!check.accepted) {
    std::cout << "rejected: " << check.error << "\n";
    // Starts at 1 because the line above already stands for the first rejection. With an empty
    // list the loop does not run.
    for (std::size_t i = 1; i < check.rejections.size(); ++i) std::cout << "also rejected: " << check.rejections[i] << "\n";
  } else {
    std::cout << "accepted: " << check.records.size() << (check.records.size() == 1 ? " record\n" : " records\n");
  }
  // Warnings are printed for a rejected table as well, so an editor can mend both in one go.
  for (const TableWarning& w : check.warnings)
    std::cout << "warning: row " << w.row << ", column " << columnOf(w) << ": " << w.message << "\n";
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
  // Other values are refused at parsing, which lets runCheck test for "json" and treat the rest as
  // text.
  check->add_option("--format", options.format, "text or json")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  check->add_option("--at", options.at, "HH:MM: print what each time-range row shows at that time");
  check->add_option("--decimal-separator", options.decimalSeparator,
                    "Decimal separator for number cells without '.' (the device culture)")
      ->check(CLI::IsMember({".", ","}))
      ->capture_default_str();
  // A sheet name without a key is a parse error. The default name does not count as given, so a
  // plain FILE still passes.
  name->needs(key)->capture_default_str();
  check->add_flag("--rows", options.rows, "Print what each row shows: marker, content and variants, pictures, audio");
  check->add_flag("--fetch-markers", options.fetchMarkers,
                  "Download every marker picture and rate how well the tracker will find it");
  // Runs once the subcommand is parsed. The two emptiness tests are equal when both sources are
  // missing or both are given, and either case is an error; runCheck relies on exactly one being
  // set. The exception leaves app.parse as a ParseError, like other usage errors.
  check->callback([&options] {
    if (options.file.empty() == options.sheetKey.empty())
      throw CLI::ValidationError("check", "give either FILE or --sheet-key (with --sheet-name, Sheet1 by default)");
  });
}

int runCheck(const CheckOptions& o) {
  const Fetched table = o.file.empty() ? fetchSheet(o) : readFile(o.file);
  if (!table.ok) {
    // In JSON mode stdout still gets an object with "accepted" false, so a program reading it need
    // not parse stderr, where the message goes in both modes.
    if (o.format == "json") {
      std::cout << nlohmann::json{{"accepted", false}, {"error", table.text}}.dump(2) << "\n";
    }
    std::cerr << "quillmark check: " << table.text << "\n";
    return 1;
  }
  NumberCulture culture = NumberCulture::invariant();
  if (o.decimalSeparator == ",") culture = NumberCulture{",", "."};
  std::optional<TimeOfDay> at;
  // The assignment inside the condition is meant: parseAt runs only when --at was given, and an
  // empty at later means that no time was asked for.
  if (!o.at.empty() && !(at = parseAt(o.at))) {
    std::cerr << "quillmark check: --at takes a time as HH:MM (00:00 to 23:59), not '" << o.at << "'\n";
    return 1;
  }
  CheckRules rules;
  rules.culture = culture;
  // The names the viewer's cache refuses on this desktop, its own files among them.
  const std::vector<std::string> reserved =
      GetSpreadsheetData::reservedFileNames(o.sheetName, SqlitePreferenceStore::kFileName, DiskPackageCache::kFolderName);
  // The lambda holds reserved by reference, so rules must not be used beyond this function.
  rules.cacheRefusal = [&reserved](std::string_view url) { return cacheEntryFor(url, "", reserved).refusal; };
  TableCheck check = checkMarkerTable(table.text, rules);
  std::vector<ShownAtTime> shown;
  // Time windows are checked only on accepted records. The new warnings go through letterWarnings
  // on their own, before they join the others.
  if (check.accepted) {
    std::vector<TableWarning> windows = checkTimeWindows(check.records, culture);
    letterWarnings(check, windows);
    for (TableWarning& w : windows) check.warnings.push_back(std::move(w));
    // The stable sort groups warnings by row and keeps the table check's ahead of the time
    // windows' within a row: table warnings for rows 3 and 5 and a window warning for row 3 come
    // out as 3, 3, 5.
    std::stable_sort(check.warnings.begin(), check.warnings.end(),
                     [](const TableWarning& a, const TableWarning& b) { return a.row < b.row; });
    if (at) shown = whatShowsAt(check.records, at->hour, at->minute, culture);
  }
  // From here on check.records must not change, because the rows point into it.
  const std::vector<RowContent> rows = o.rows ? rowContents(check.records) : std::vector<RowContent>{};
  // Ratings cost downloads, so a rejected table gets none. The JSON then still has its "ratings"
  // key, with empty lists.
  const MarkerRatings ratings = o.fetchMarkers && check.accepted ? rateTableMarkers(check.records, o.http) : MarkerRatings{};
  if (o.format == "json") {
    // The check's own JSON text is parsed back so that the optional "at", "rows" and "ratings"
    // keys can be added to the same object.
    nlohmann::json j = nlohmann::json::parse(toJson(check));
    if (at) {
      nlohmann::json atRows = nlohmann::json::array();
      for (const ShownAtTime& s : shown) {
        const char* outcome = s.outcome == ShownAtTime::Outcome::Variant   ? "variant"
                              : s.outcome == ShownAtTime::Outcome::Nothing ? "nothing"
                                                                           : "stops";
        nlohmann::json r{{"row", s.row}, {"Number", s.Number}, {"ImageTargetName", s.ImageTargetName},
                         {"outcome", outcome}};
        // The url and link appear only for a variant and the error only for a stop, so readers
        // should look at "outcome" first.
        if (s.outcome == ShownAtTime::Outcome::Variant) r.update({{"variant", s.variant}, {"url", s.url}, {"link", s.link}});
        if (s.outcome == ShownAtTime::Outcome::Stops) r["error"] = s.error;
        atRows.push_back(r);
      }
      j["at"] = {{"time", o.at}, {"rows", atRows}};
    }
    if (o.rows) j["rows"] = rowsJson(rows);
    if (o.fetchMarkers) j["ratings"] = ratingsJson(ratings);
    // By default dump throws on text that is not valid UTF-8, which a table cell may hold; replace
    // writes a substitution character instead.
    std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    printText(check, shown, o.at);
    if (o.rows) printRows(rows);
    if (o.fetchMarkers && check.accepted) printRatings(ratings);
  }
  // Neither warnings nor poor or failed ratings change the status.
  return check.accepted ? 0 : 2;
}

}  // namespace qm
