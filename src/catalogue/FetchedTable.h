#pragma once
// Telling a fetched marker table from what a sheet service answers when it cannot serve
// one: a sign-in page for a sheet that is not shared publicly, an error page, a CSV of
// something else.

#include <string>
#include <string_view>

namespace qm {

// True when some cell of the first row spells a field of the marker record exactly.
bool headerNamesAnyField(std::string_view text);

// Why text is no marker table, or "" when it may be one.
std::string whyNotAMarkerTable(std::string_view text);

// Why a fetched table is not whole, or "" when nothing shows it was cut: the sheet
// service quotes and closes every cell, so text that ends inside a quoted cell stopped on
// its way, whatever length the answer announced. A cut table must not replace the stored
// one: the rows after the cut would be gone until the next good fetch.
std::string whyFetchedTableIsCut(std::string_view text);

}  // namespace qm
