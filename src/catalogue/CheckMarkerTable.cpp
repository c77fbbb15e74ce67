/*
 * Checks the text of a marker table and gathers a report, which can then be written as JSON. The
 * table is read twice side by side: ReadMarkerTable turns the rows into records, or gives the
 * error that rejects it, while a TableSplitter walks the raw cells that the records no longer
 * show. An accepted table passes through one Checker, which sees the header first, then the rows
 * in order, and closes with what only the whole table can tell. The warnings end up sorted by row,
 * and column letters are filled in last from the stored header.
 */
#include "catalogue/CheckMarkerTable.h"

#include "catalogue/FetchedTable.h"
#include "catalogue/MarkerTable.h"
#include "catalogue/TableSplitter.h"
#include "engine/CharConv.h"

#include <algorithm>
#include <cstdint>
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
  // A slash in the query string moves the cut too: "pics/cat.png?v=2" gives "cat.png?v=2", but
  // "cat.png?p=a/b" gives "b". Text ending in '/' gives an empty name, which callers must test
  // for.
  const std::size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

// Marker pictures are re-encoded by the extension found in their cache name, and only
// these four spellings are known.
bool markerPictureIsStored(std::string_view name) {
  // Searched for anywhere rather than at the end, because the name keeps its query string:
  // "cat.png?v=2" passes, while "cat.Png" does not.
  for (std::string_view ext : {".png", ".PNG", ".jpg", ".JPG"})
    if (name.find(ext) != std::string_view::npos) return true;
  return false;
}

// The numbered columns take exactly one character after the prefix: "VideoURL1" has 9 characters,
// 8 + 1, and passes, while "VideoURL" and "VideoURL10" do not.
bool isCachedContentColumn(std::string_view field) {
  if (field == "ImageURL" || field == "AudioURL") return true;
  for (std::string_view prefix : {"VideoURL", "AssetBundleURL"})
    if (field.starts_with(prefix) && field.size() == prefix.size() + 1) return true;
  return false;
}

// Changes A to Z alone, whatever the locale; bytes of non-ASCII text stay as they are.
std::string asciiLower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Whole, unlike other cells: the editor must find this very URL in the sheet.
std::string quotedUrl(std::string_view url) { return quotedCell(url, url.size()); }

bool knownContentType(std::string_view type) {
  const std::string lower = asciiLower(type);
  return lower == "video" || lower == "videoalpha" || lower == "object";
}

// The scheme of a URL in lower case ("https"), or "" when it has none.
std::string schemeOf(std::string_view url) {
  // Only the form is judged, so "mailto:x" gives "mailto" and "pics/cat.png" gives "", but
  // "host:80/x" counts as having the scheme "host".
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = url.substr(0, colon);
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(scheme.front())) return {};
  for (char c : scheme)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  return asciiLower(scheme);
}

// The field must be a text one, since a string member is asked for; callers pick their fields by
// kind or by name before coming here.
const std::string& textField(const Record& r, const Field<MarkerFields>& f) { return r.*std::get<std::string MarkerFields::*>(f.member); }

bool isUrlColumn(std::string_view field) {
  return field == "ImageTargetURL" || field.starts_with("ImageURL") || field == "AudioURL" ||
         field.starts_with("VideoURL") || field.starts_with("AssetBundleURL") || field.starts_with("Link");
}

// Holds what one row cannot show by itself: the marker column seen in the header, and the cache
// names used so far. Call header() first, then record() or emptyRow() for the rows from top to
// bottom, then noMarkerColumn(). The warnings and the rules are held by reference and must outlive
// it.
class Checker {
 public:
  Checker(std::vector<TableWarning>& warnings, const CheckRules& rules) : warnings_(warnings), rules_(rules) {}

  void header(std::span<const std::string_view> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string_view cell = cells[i];
      if (cell == "ImageTargetURL") hasMarkerColumn_ = true;
      // Only an exact spelling fills a field, so a cell that differs merely in form goes on to the
      // warnings below.
      if (findField(Record::fields(), cell)) continue;
      const std::string letter = spreadsheetColumnName(i);
      if (cell.empty()) {
        warn(1, letter, "the header cell of column " + letter + " is empty, so the column fills no field");
        // The column text is itself a letter here, which letterWarnings would look for among the
        // header cells; setting the letter now keeps it from doing so.
        warnings_.back().letter = letter;
        continue;
      }
      std::string message = "header cell " + quotedCell(cell) + " (column " + letter + ") fills no field";
      if (const Field<MarkerFields>* meant = spelledAlike(cell))
        message += "; did you mean \"" + std::string(meant->name) + "\"?";
      else
        message += ", so the column is ignored";
      warn(1, std::string(cell), std::move(message));
    }
  }

  void emptyRow(int row) {
    warn(row, "A", "the row is empty: it gets no target and shows nothing; delete it or fill it in");
    warnings_.back().letter = "A";
  }

  void record(int row, const Record& r) {
    // Remembered instead of reported, so that a table lacking the column gets one warning from
    // noMarkerColumn() and not one for every row.
    if (!hasMarkerColumn_ && hasContent(r)) contentWithoutMarkerColumn_ = true;
    urls(row, r);
    markerPicture(row, r);
    contentType(row, r);
    // ImageTargetURL is not among these columns: markerPicture() enters it in the same cache name
    // map, and only when the picture would be stored.
    for (const Field<MarkerFields>& f : Record::fields()) {
      if (!isCachedContentColumn(f.name)) continue;
      const std::string& url = textField(r, f);
      if (url.empty()) continue;
      if (cacheName(url).empty())
        warn(row, std::string(f.name), "the URL ends in '/', so its cache name is empty and it is never cached");
      else
        cached(row, std::string(f.name), url);
    }
    if (r.UseTimeRange && r.Random)
      warn(row, "UseTimeRange",
           "UseTimeRange and Random are both set, which selects neither mode: variant 1 is always taken");
    links(row, r);
    // Both ends are allowed, so 0 and 100 pass; -1 is reported as silent and 150 as full volume.
    if (r.AudioVolume < 0 || r.AudioVolume > 100)
      warn(row, "AudioVolume",
           "AudioVolume " + shortest(r.AudioVolume) +
               " is outside 0 to 100 (0 to 1 is a share of full volume, above 1 a percentage): the track plays " +
               (r.AudioVolume < 0 ? "silent" : "at full volume"));
  }

  // Rows with content but no marker picture, in a table that has no column for one.
  void noMarkerColumn() {
    // Belongs to the header, hence row 1, and sorting brings it to the front although it is added
    // last. Its letter stays empty because no header cell has that name.
    if (contentWithoutMarkerColumn_)
      warn(1, "ImageTargetURL",
           "no header cell is ImageTargetURL, so no row gets a target and nothing of the table ever shows");
  }

 private:
  // The first cell seen with a given cache name, kept so that a later clash can point back to it.
  struct Holder {
    int row;
    std::string column;
    std::string url;
  };

  static std::string shortest(float f) {
    char text[32];
    return std::string(text, toChars(text, text + sizeof(text), f).ptr);
  }

  void urls(int row, const Record& r) {
    for (const Field<MarkerFields>& f : Record::fields()) {
      // The kind is tested first because textField() can read text fields only.
      if (f.kind() != FieldKind::Text || !isUrlColumn(f.name)) continue;
      const std::string& url = textField(r, f);
      if (url.empty()) continue;
      const bool link = f.name.starts_with("Link");
      const std::string scheme = schemeOf(url);
      if (scheme.empty())
        warn(row, std::string(f.name),
             quotedUrl(url) + " has no scheme: write it whole, starting with https://" +
                 (link ? " (or mailto: for a mail link)" : ""));
      else if (scheme != "http" && scheme != "https" && !(link && scheme == "mailto"))
        warn(row, std::string(f.name),
             quotedUrl(url) + " is a " + scheme + ": address; " +
                 (link ? "only http, https and mailto links open" : "only http and https addresses are fetched"));
    }
  }

  // The tests form a chain, so a picture gets the first reason that applies and no second one.
  // Only a picture that passes them all is entered in the two maps; one that is never stored
  // cannot clash with another.
  void markerPicture(int row, const Record& r) {
    if (r.ImageTargetURL.empty()) {
      // Without the column, each row would land here, and noMarkerColumn() speaks for them all. A
      // row with no content is left alone, as nothing of it is lost.
      if (hasMarkerColumn_ && hasContent(r))
        warn(row, "ImageTargetURL", "the row has no ImageTargetURL, so it never gets a target and its content never shows");
      return;
    }
    const std::string_view name = cacheName(r.ImageTargetURL);
    // An unset std::function throws when called, so it is tested first; an empty answer means the
    // name is kept.
    const std::string refusal = rules_.cacheRefusal ? rules_.cacheRefusal(r.ImageTargetURL) : std::string();
    if (name.empty()) {
      warn(row, "ImageTargetURL",
           "the marker picture URL ends in '/', so its cache name is empty: it is never cached and the marker gets "
           "no image target");
    } else if (!refusal.empty()) {
      warn(row, "ImageTargetURL",
           "the cache refuses the marker picture's name " + quotedUrl(name) + " (" + refusal +
               "): it is never cached and the marker gets no image target");
    } else if (!markerPictureIsStored(name)) {
      warn(row, "ImageTargetURL",
           "the marker picture's cache name " + quotedUrl(name) +
               " contains none of .png, .PNG, .jpg, .JPG: it is never stored and the marker gets no image target");
    } else {
      cached(row, "ImageTargetURL", r.ImageTargetURL);
      // One picture makes one tracker entry whose finds go to every row's target in row
      // order, and each found event replaces what the one before showed.
      const auto [at, fresh] = markers_.try_emplace(std::string(name), row);
      // try_emplace leaves the existing entry alone, so the row stays the first one: if rows 2, 5
      // and 9 share a picture, the warnings on 5 and 9 both name row 2.
      if (!fresh)
        warn(row, "ImageTargetURL",
             "row " + std::to_string(at->second) + " has the same marker picture (" + quotedUrl(name) +
                 "): when it is found, the content of the last row with that picture shows and the earlier rows' "
                 "never does; give each row a picture of its own");
    }
  }

  static bool hasPictureOrAudio(const Record& r) {
    for (const std::string* url : {&r.ImageURL, &r.ImageURL2, &r.ImageURL3, &r.ImageURL4, &r.ImageURL5, &r.ImageURL6,
                                   &r.ImageURL7, &r.ImageURL8, &r.ImageURL9, &r.ImageURL10, &r.AudioURL})
      if (!url->empty()) return true;
    return false;
  }

  static bool hasVariantUrl(const Record& r, std::string_view prefix) {
    for (const Field<MarkerFields>& f : Record::fields())
      if (f.name.starts_with(prefix) && f.name.size() == prefix.size() + 1 && !textField(r, f).empty()) return true;
    return false;
  }

  // The marker picture itself does not count, nor do links: neither is something to show on a
  // found marker.
  static bool hasContent(const Record& r) {
    return hasPictureOrAudio(r) || hasVariantUrl(r, "VideoURL") || hasVariantUrl(r, "AssetBundleURL");
  }

  void contentType(int row, const Record& r) {
    const std::string type = asciiLower(r.ContentType);
    const bool video = type == "video" || type == "videoalpha", model = type == "object";
    if (video || model) {
      const char* prefix = video ? "VideoURL" : "AssetBundleURL";
      const std::string first = std::string(prefix) + "1";
      const char* what = video ? "video" : "model";
      // Having no variant at all is tested first. After that, equal flags, both set or both clear,
      // mean that variant 1 is taken: a row with only VideoURL3 filled warns when the flags are
      // equal and passes when just one is set.
      if (!hasVariantUrl(r, prefix))
        warn(row, "ContentType",
             "a" + std::string(video ? " video" : "n object") + " row needs one of " + first + " to " + prefix +
                 "8, and this one has none: it shows no " + what);
      else if (r.UseTimeRange == r.Random && textField(r, *findField(Record::fields(), first)).empty())
        warn(row, first,
             first + " is empty and the row picks neither by time nor at random, so variant 1 is taken and no " +
                 what + " shows; set UseTimeRange or Random, or fill in " + first);
      return;
    }
    if (r.ContentType.empty()) return;
    // Reached only by a type that is filled in but unknown. Videos or models that stay hidden are
    // the more telling complaint, so they come before the row that has nothing to show.
    if (hasVariantUrl(r, "VideoURL") || hasVariantUrl(r, "AssetBundleURL")) {
      warn(row, "ContentType",
           "content type " + quotedCell(r.ContentType) +
               " selects no video and no model (use video, videoalpha or object), so the row's VideoURL and "
               "AssetBundleURL cells never show");
    } else if (!hasPictureOrAudio(r)) {
      warn(row, "ContentType",
           "content type " + quotedCell(r.ContentType) +
               " selects nothing (use video, videoalpha or object) and the row has no ImageURL or AudioURL: it shows "
               "nothing");
    }
  }

  // The link of a row becomes the marker's only through a video or model variant, and
  // its button shows only beside a picture or a model.
  void links(int row, const Record& r) {
    // The first filled link in field order stands for all of them, which keeps this to one warning
    // a row.
    const Field<MarkerFields>* link = nullptr;
    for (const Field<MarkerFields>& f : Record::fields())
      if (f.name.starts_with("Link") && !textField(r, f).empty()) {
        link = &f;
        break;
      }
    if (!link) return;
    const std::string type = asciiLower(r.ContentType);
    if (!knownContentType(type))
      warn(row, std::string(link->name),
           "only video, videoalpha and object rows take a link, so this row's " + std::string(link->name) +
               " never opens");
    else if (type != "object" && r.ImageURL.empty())
      warn(row, std::string(link->name),
           "the link button shows only with a picture (ImageURL) or a model, and this video row has neither: its "
           "links never open");
  }

  // Two different URLs with one cache name share one file: whichever is fetched later
  // overwrites the other, and a version rise of either row deletes both.
  void cached(int row, std::string column, const std::string& url) {
    const std::string name(cacheName(url));
    // The map covers marker pictures and content columns alike, so clashes across columns are
    // found. A later URL is compared with the first holder: "a/x.png" in row 2 and "b/x.png" in
    // row 3 warn on row 3, and repeating "a/x.png" is no clash.
    const auto [at, fresh] = holders_.try_emplace(name, Holder{row, column, url});
    if (fresh || at->second.url == url) return;
    const Holder& first = at->second;
    warn(row, std::move(column),
         quotedUrl(url) + " has the cache name " + quotedUrl(name) + " of " + quotedUrl(first.url) + " (row " +
             std::to_string(first.row) + ", " + first.column + "): the two share one cached file");
  }

  static const Field<MarkerFields>* spelledAlike(std::string_view cell) {
    const std::string wanted = normalisedHeaderName(cell);
    // A cell with nothing left after normalising must not be matched with a field.
    if (wanted.empty()) return nullptr;
    for (const Field<MarkerFields>& f : Record::fields())
      if (normalisedHeaderName(f.name) == wanted) return &f;
    return nullptr;
  }

  // Leaves the letter empty for letterWarnings to fill; header() and emptyRow() set their own on
  // the entry just added, so nothing may be added in between.
  void warn(int row, std::string column, std::string message) {
    warnings_.push_back({row, std::move(column), std::move(message), {}});
  }

  std::vector<TableWarning>& warnings_;
  const CheckRules& rules_;
  bool hasMarkerColumn_ = false;
  bool contentWithoutMarkerColumn_ = false;
  std::map<std::string, Holder> holders_;
  std::map<std::string, int> markers_;  // marker picture cache name: the first row with it
};

// Where the quote at offset lies, as a warning: the row as the sheet counts it and the
// cell the quote belongs to (text before a quote stays in its cell).
TableWarning strayQuoteWarning(std::string_view text, std::size_t offset) {
  // Splitting only the text before the quote makes its last row and cell the place where the quote
  // stands.
  const std::string_view before = text.substr(0, offset);
  TableSplitter splitter(before);
  int rows = 0;
  std::size_t cells = 0;
  while (splitter.nextRow()) {
    ++rows;
    cells = splitter.cells().size();
  }
  // A quote at offset 0 has nothing before it; taking a newline instead makes it open a row, in
  // column 0.
  const char previous = offset ? text[offset - 1] : '\n';
  int row = rows;
  std::size_t column = 0;
  if (previous == '\n' || previous == '\r') {
    ++row;
  } else {
    // Text directly before the quote belongs to the same cell: after "a,b" there are 2 cells, so
    // the index is 1.
    column = previous == ',' ? cells : cells - 1;
  }
  if (row == 0) row = 1;
  const std::string letter = spreadsheetColumnName(column);
  return {row, letter,
          "the quote that opens this cell is not closed where the cell ends, so the cells after it shift into "
          "other columns (or the rest of the table becomes this one cell): close it, or write a quote inside a "
          "quoted cell as two quotes",
          letter};
}

// A float as the JSON number of its shortest decimal form: 0.1f reads back as 0.1, not
// as 0.100000001490116.
double shortestDecimal(float f) {
  char text[32];
  const auto end = toChars(text, text + sizeof(text), f).ptr;
  double d = 0;
  fromChars(text, end, d);
  return d;
}

}  // namespace

TableCheck checkMarkerTable(std::string_view text, const CheckRules& rules) {
  TableCheck check;
  TableSplitter splitter(text);
  if (splitter.nextRow())
    for (std::string_view cell : splitter.cells()) check.header.emplace_back(cell);
  auto read = ReadMarkerTable(text, rules.culture);
  // A readable table whose header names no field becomes an error as well. The reason is never
  // empty here, because whyNotAMarkerTable ends with this same header test.
  if (read && !headerNamesAnyField(text)) read = Error{"not a marker table: " + whyNotAMarkerTable(text)};
  if (!read) {
    check.error = read.error();
    check.rejections = markerTableRejections(text, rules.culture);
    // The error that stopped the read must lead the list; it is put in front unless it is there
    // already.
    if (check.rejections.empty() || check.rejections.front() != check.error)
      check.rejections.insert(check.rejections.begin(), check.error);
  } else {
    check.accepted = true;
    check.records = std::move(read).value();
    Checker checker(check.warnings, rules);
    std::vector<std::string_view> header(check.header.begin(), check.header.end());
    checker.header(header);
    // The splitter is already past the header, so record 0 pairs with sheet row 2. This relies on
    // the reader making one record for each row, empty ones included; a skipped row would shift
    // all later row numbers.
    for (std::size_t i = 0; i < check.records.size() && splitter.nextRow(); ++i) {
      const int row = static_cast<int>(i) + 2;
      const auto cells = splitter.cells();
      if (std::all_of(cells.begin(), cells.end(), [](std::string_view c) { return c.empty(); })) {
        checker.emptyRow(row);
        continue;
      }
      checker.record(row, check.records[i]);
    }
    checker.noMarkerColumn();
  }
  // The splitter has read the whole text once the rows are walked; a rejected table is
  // walked here for its quotes alone.
  while (splitter.nextRow()) {
  }
  // SIZE_MAX stands for no stray quote, and the answer is complete only after the walk above.
  if (splitter.strayQuote() != SIZE_MAX) check.warnings.push_back(strayQuoteWarning(text, splitter.strayQuote()));
  // Stable, so warnings of one row keep the order in which the checks ran.
  std::stable_sort(check.warnings.begin(), check.warnings.end(),
                   [](const TableWarning& a, const TableWarning& b) { return a.row < b.row; });
  letterWarnings(check, check.warnings);
  return check;
}

TableCheck checkMarkerTable(std::string_view text, const NumberCulture& culture) {
  CheckRules rules;
  rules.culture = culture;
  return checkMarkerTable(text, rules);
}

void letterWarnings(const TableCheck& check, std::vector<TableWarning>& warnings) {
  for (TableWarning& w : warnings) {
    if (!w.letter.empty()) continue;
    // Takes the first match, so when two header cells have the same text the letter is that of the
    // leftmost.
    const auto at = std::find(check.header.begin(), check.header.end(), w.column);
    if (at != check.header.end()) w.letter = spreadsheetColumnName(static_cast<std::size_t>(at - check.header.begin()));
  }
}

std::string toJson(const TableCheck& check, int indent) {
  using Json = nlohmann::ordered_json;
  // The ordered kind of JSON object writes keys in the order they are added here.
  Json out;
  out["accepted"] = check.accepted;
  if (!check.accepted) {
    out["error"] = check.error;
    out["rejections"] = check.rejections;
  }
  // Starts as an array so that a table without records gives [] and not null.
  Json records = Json::array();
  for (const Record& r : check.records) {
    Json record = Json::object();
    for (const Field<MarkerFields>& f : Record::fields()) {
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
    warnings.push_back(Json{{"row", w.row}, {"column", w.column}, {"letter", w.letter}, {"message", w.message}});
  out["warnings"] = std::move(warnings);
  // Cells are whatever bytes the sheet held; a stray non-UTF-8 byte must not cost the
  // editor the whole report.
  return out.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qm
