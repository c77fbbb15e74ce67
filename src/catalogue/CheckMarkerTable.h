#pragma once
// What the check command tells a content editor about a marker table: whether the viewer
// would accept it, and the problems that would otherwise only show as a marker that
// never appears or shows the wrong thing.

#include "catalogue/CellConversion.h"
#include "catalogue/SpreadsheetContentMetadata.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TableWarning {
  int row = 0;         // as the editor counts it: the header is row 1
  std::string column;  // the header cell's text, or the column's letter when it is empty
  std::string message;
  std::string letter{};  // the column's letter in the sheet; empty when no column has that name
};

struct TableCheck {
  bool accepted = false;
  std::string error;  // why the viewer rejects the table, and where; empty when accepted
  // Every cause of rejection in the table, the viewer's own first; empty when accepted.
  std::vector<std::string> rejections;
  std::vector<SpreadsheetContentMetadata> records;
  // In row order. A rejected table carries only the warning about a quote left open,
  // which is often what broke it.
  std::vector<TableWarning> warnings;
  std::vector<std::string> header;  // the header cells, for column letters
};

struct CheckRules {
  NumberCulture culture = NumberCulture::invariant();
  // Why the cache refuses to keep a URL's file, or "" when it keeps it; unset: it keeps
  // every name that is not empty.
  std::function<std::string(std::string_view url)> cacheRefusal;
};

// Reads text as the viewer would; rejects text whose header names no field, as the sheet
// fetch does. Looks for:
// - a quote that opens a cell and is never closed where the cell ends;
// - header cells that fill no field (with the field meant, when one is spelled alike);
// - empty rows, and rows with content but no ImageTargetURL, which never get a target;
// - marker pictures whose cache name will not be stored (not .png, .PNG, .jpg, .JPG) or
//   that the cache refuses, and two rows with one marker picture;
// - cached URLs ending in '/', whose cache name is empty;
// - different URLs sharing a cache name, in any of the columns that are cached;
// - URLs without a scheme, or with one that is not fetched (links may be mailto:);
// - rows with both UseTimeRange and Random set;
// - content types that select nothing where the row has nothing else to show, or where
//   it holds videos or models that then never show; video and object rows whose variant
//   is empty;
// - links on rows that never show a link button;
// - an AudioVolume outside 0 to 100.
TableCheck checkMarkerTable(std::string_view text, const CheckRules& rules);
TableCheck checkMarkerTable(std::string_view text, const NumberCulture& culture = NumberCulture::invariant());

// Fills in the letter of every warning that has none, from the header's cells.
void letterWarnings(const TableCheck& check, std::vector<TableWarning>& warnings);

// {"accepted", "error" and "rejections" (only when rejected), "records" (every field by
// its name), "warnings" [{"row", "column", "letter", "message"}]}, indented by indent
// spaces a level, or on one line when indent is -1.
std::string toJson(const TableCheck& check, int indent = 2);

}  // namespace qm
