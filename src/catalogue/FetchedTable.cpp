/*
 * Tests a fetched body by its first characters, its header and its closing quotes, giving each
 * reason as text for a message and an empty string when it finds none.
 */
#include "catalogue/FetchedTable.h"

#include "catalogue/SpreadsheetContentMetadata.h"
#include "catalogue/TableSplitter.h"

namespace qm {

bool headerNamesAnyField(std::string_view text) {
  TableSplitter splitter(text);
  if (!splitter.nextRow()) return false;
  const auto fields = SpreadsheetContentMetadata::fields();
  for (std::string_view cell : splitter.cells())
    if (findField(fields, cell)) return true;
  return false;
}

std::string whyNotAMarkerTable(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "the body is empty";
  std::string_view rest = text.substr(first);
  // A byte order mark would hide the '<' of a page; the header test below still gets the whole
  // text.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  if (!rest.empty() && rest.front() == '<')
    return "the body is an HTML page, not CSV (is the sheet shared publicly?)";
  if (!headerNamesAnyField(text)) return "its header names no field of a marker row";
  return {};
}

std::string whyFetchedTableIsCut(std::string_view text) {
  TableSplitter splitter(text);
  int rows = 0;
  while (splitter.nextRow()) ++rows;
  // Known only once all rows are walked, and the last row counted is then the unfinished one.
  if (!splitter.endedInsideQuotes()) return {};
  return "it stops inside a quoted cell of row " + std::to_string(rows) + " after " + std::to_string(text.size()) +
         " bytes, so it was cut off on its way";
}

}  // namespace qm
