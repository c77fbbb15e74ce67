#pragma once
// The marker table reader: CSV text as the content editors' sheet exports it, one record
// per data row. The header row names the columns, so editors may order, add and drop
// them freely; a table that breaks the format is rejected as a whole, so that a half-read
// catalogue never replaces a good one.

#include "catalogue/CellConversion.h"
#include "catalogue/SpreadsheetContentMetadata.h"
#include "engine/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The records of every data row in row order (none for a header alone), or the cause of
// the rejection and where it lies: the row as the editor counts it (the header is row 1)
// and the column, or the header cell that repeats an earlier one.
Result<std::vector<SpreadsheetContentMetadata>> ReadMarkerTable(
    std::string_view text, const NumberCulture& culture = NumberCulture::invariant());

// Every cause for which the viewer would reject text, in the order it reads the table;
// the first is the one ReadMarkerTable gives. Empty when the table is accepted.
std::vector<std::string> markerTableRejections(std::string_view text,
                                               const NumberCulture& culture = NumberCulture::invariant());

// A header cell as the table also registers it: ASCII letters lower-cased, digits kept,
// everything else dropped.
std::string normalisedHeaderName(std::string_view cell);

// The spreadsheet's name of a column: "A" for 0, ..., "Z", "AA", ...
std::string spreadsheetColumnName(std::size_t column);

// A cell as an error text shows it: quoted, line breaks spelled out, and cut after
// longest bytes.
std::string quotedCell(std::string_view cell, std::size_t longest = 60);

}  // namespace qm
