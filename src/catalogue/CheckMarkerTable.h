#pragma once
// What the check command tells a content editor about a marker table: whether the viewer
// would accept it, and the problems that would otherwise only show as a marker that
// never appears or shows the wrong thing.

#include "catalogue/CellConversion.h"
#include "catalogue/SpreadsheetContentMetadata.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TableWarning {
  int row = 0;         // as the editor counts it: the header is row 1
  std::string column;  // the header cell's text, or the column's letter when it is empty
  std::string message;
};

struct TableCheck {
  bool accepted = false;
  std::string error;  // why the table was rejected, and where; empty when accepted
  std::vector<SpreadsheetContentMetadata> records;
  std::vector<TableWarning> warnings;  // in row order; none for a rejected table
};

// Reads text as the viewer would and looks for:
// - header cells that fill no field (with the field meant, when one is spelled alike);
// - marker pictures whose cache name will not be stored (not .png, .PNG, .jpg, .JPG);
// - cached URLs ending in '/', whose cache name is empty;
// - different URLs sharing a cache name, in any of the columns that are cached;
// - rows with both UseTimeRange and Random set;
// - content types that select nothing.
TableCheck checkMarkerTable(std::string_view text, const NumberCulture& culture = NumberCulture::invariant());

// {"accepted", "error" (only when rejected), "records" (every field by its name),
// "warnings" [{"row", "column", "message"}]}, indented by indent spaces a level, or on
// one line when indent is -1.
std::string toJson(const TableCheck& check, int indent = 2);

}  // namespace qm
