#include "catalogue/CheckMarkerTable.h"

#include "catalogue/MarkerTable.h"
#include "catalogue/TableSplitter.h"

#include <charconv>
#include <map>
#include <span>
#include <type_traits>
#include <nlohmann/json.hpp>

namespace qm {

namespace {

using Record = SpreadsheetContentMetadata;

// The cache keeps a downloaded file under the text after the URL's last '/', query
// string and all.
std::string_view cacheName(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

// Marker pictures are re-encoded by the extension found in their cache name, and only
// these four spellings are known.
bool markerPictureIsStored(std::string_view name) {
  for (std::string_view ext : {".png", ".PNG", ".jpg", ".JPG"})
    if (name.find(ext) != std::string_view::npos) return true;
  return false;
}

bool isCachedContentColumn(std::string_view field) {
  if (field == "ImageURL" || field == "AudioURL") return true;
  for (std::string_view prefix : {"VideoURL", "AssetBundleURL"})
    if (field.starts_with(prefix) && field.size() == prefix.size() + 1) return true;
  return false;
}

std::string asciiLower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Whole, unlike other cells: the editor must find this very URL in the sheet.
std::string quotedUrl(std::string_view url) { return quotedCell(url, url.size()); }

class Checker {
 public:
  explicit Checker(std::vector<TableWarning>& warnings) : warnings_(warnings) {}

  void header(std::span<const std::string_view> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string_view cell = cells[i];
      if (findField(Record::fields(), cell)) continue;
      const std::string letter = spreadsheetColumnName(i);
      if (cell.empty()) {
        warn(1, letter, "the header cell of column " + letter + " is empty, so the column fills no field");
        continue;
      }
      std::string message = "header cell " + quotedCell(cell) + " (column " + letter + ") fills no field";
      if (const Field<Record>* meant = spelledAlike(cell))
        message += "; did you mean \"" + std::string(meant->name) + "\"?";
      else
        message += ", so the column is ignored";
      warn(1, std::string(cell), std::move(message));
    }
  }

  void record(int row, const Record& r) {
    if (!r.ImageTargetURL.empty()) {
      const std::string_view name = cacheName(r.ImageTargetURL);
      if (name.empty())
        warn(row, "ImageTargetURL",
             "the marker picture URL ends in '/', so its cache name is empty: it is never cached and the marker gets "
             "no image target");
      else if (!markerPictureIsStored(name))
        warn(row, "ImageTargetURL",
             "the marker picture's cache name " + quotedUrl(name) +
                 " contains none of .png, .PNG, .jpg, .JPG: it is never stored and the marker gets no image target");
      else
        cached(row, "ImageTargetURL", r.ImageTargetURL);
    }
    if (!r.ContentType.empty()) {
      const std::string type = asciiLower(r.ContentType);
      if (type != "video" && type != "videoalpha" && type != "object")
        warn(row, "ContentType",
             "content type " + quotedCell(r.ContentType) +
                 " selects nothing (use video, videoalpha or object): the row shows no video and no model");
    }
    for (const Field<Record>& f : Record::fields()) {
      if (!isCachedContentColumn(f.name)) continue;
      const std::string& url = r.*std::get<std::string Record::*>(f.member);
      if (url.empty()) continue;
      if (cacheName(url).empty())
        warn(row, std::string(f.name), "the URL ends in '/', so its cache name is empty and it is never cached");
      else
        cached(row, std::string(f.name), url);
    }
    if (r.UseTimeRange && r.Random)
      warn(row, "UseTimeRange",
           "UseTimeRange and Random are both set, which selects neither mode: variant 1 is always taken");
  }

 private:
  struct Holder {
    int row;
    std::string column;
    std::string url;
  };

  // Two different URLs with one cache name share one file: whichever is fetched later
  // overwrites the other, and a version rise of either row deletes both.
  void cached(int row, std::string column, const std::string& url) {
    const std::string name(cacheName(url));
    const auto [at, fresh] = holders_.try_emplace(name, Holder{row, column, url});
    if (fresh || at->second.url == url) return;
    const Holder& first = at->second;
    warn(row, std::move(column),
         quotedUrl(url) + " has the cache name " + quotedUrl(name) + " of " + quotedUrl(first.url) + " (row " +
             std::to_string(first.row) + ", " + first.column + "): the two share one cached file");
  }

  static const Field<Record>* spelledAlike(std::string_view cell) {
    const std::string wanted = normalisedHeaderName(cell);
    if (wanted.empty()) return nullptr;
    for (const Field<Record>& f : Record::fields())
      if (normalisedHeaderName(f.name) == wanted) return &f;
    return nullptr;
  }

  void warn(int row, std::string column, std::string message) {
    warnings_.push_back({row, std::move(column), std::move(message)});
  }

  std::vector<TableWarning>& warnings_;
  std::map<std::string, Holder> holders_;
};

// A float as the JSON number of its shortest decimal form: 0.1f reads back as 0.1, not
// as 0.100000001490116.
double shortestDecimal(float f) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof(text), f).ptr;
  double d = 0;
  std::from_chars(text, end, d);
  return d;
}

}  // namespace

TableCheck checkMarkerTable(std::string_view text, const NumberCulture& culture) {
  TableCheck check;
  auto read = ReadMarkerTable(text, culture);
  if (!read) {
    check.error = read.error();
    return check;
  }
  check.accepted = true;
  check.records = std::move(read).value();

  Checker checker(check.warnings);
  TableSplitter splitter(text);
  if (splitter.nextRow()) checker.header(splitter.cells());
  for (std::size_t i = 0; i < check.records.size(); ++i) checker.record(static_cast<int>(i) + 2, check.records[i]);
  return check;
}

std::string toJson(const TableCheck& check, int indent) {
  using Json = nlohmann::ordered_json;
  Json out;
  out["accepted"] = check.accepted;
  if (!check.accepted) out["error"] = check.error;
  Json records = Json::array();
  for (const Record& r : check.records) {
    Json record = Json::object();
    for (const Field<Record>& f : Record::fields()) {
      f.visit(r, [&](const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, float>)
          record[std::string(f.name)] = shortestDecimal(value);
        else
          record[std::string(f.name)] = value;
      });
    }
    records.push_back(std::move(record));
  }
  out["records"] = std::move(records);
  Json warnings = Json::array();
  for (const TableWarning& w : check.warnings)
    warnings.push_back(Json{{"row", w.row}, {"column", w.column}, {"message", w.message}});
  out["warnings"] = std::move(warnings);
  // Cells are whatever bytes the sheet held; a stray non-UTF-8 byte must not cost the
  // editor the whole report.
  return out.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qm
