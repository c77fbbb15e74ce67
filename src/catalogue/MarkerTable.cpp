#include "catalogue/MarkerTable.h"

#include "catalogue/TableSplitter.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>

namespace qm {

namespace {

using Record = SpreadsheetContentMetadata;

struct Registered {
  std::size_t column;
  bool normalised;
};

// A field that has a column, and which one.
struct Binding {
  const Field<MarkerFields>* field;
  std::size_t column;
};

std::string where(int row, std::size_t column, std::string_view header) {
  std::string s = "row " + std::to_string(row) + ", column ";
  if (!header.empty()) {
    s += header;
    s += " (" + spreadsheetColumnName(column) + ")";
  } else {
    s += spreadsheetColumnName(column);
  }
  return s;
}

// Names in a header: a later cell may not repeat an earlier cell's name, nor its
// normalised form. The normalised forms never match a field of the record (every field
// name has capitals), but they still decide which headers are accepted.
// Each rejection goes to reject; it says whether reading goes on after it. A header that
// repeats a name still binds the first cell of that name, so the rows can be read on.
using Rejection = std::function<bool(std::string)>;

std::optional<std::vector<Binding>> bindHeader(std::span<const std::string_view> header, const Rejection& reject) {
  std::map<std::string, Registered, std::less<>> names;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const auto [at, fresh] = names.try_emplace(std::string(header[i]), Registered{i, false});
    if (!fresh) {
      const Registered earlier = at->second;
      std::string message = where(1, i, {}) + ": ";
      if (earlier.normalised)
        message += "header cell " + quotedCell(header[i]) + " reads the same as column " +
                   spreadsheetColumnName(earlier.column) + " (" + quotedCell(header[earlier.column]) +
                   ") once letter case and punctuation are dropped";
      else if (header[i].empty())
        message += "a second empty header cell (column " + spreadsheetColumnName(earlier.column) + " is the first)";
      else
        message += "header cell " + quotedCell(header[i]) + " repeats column " + spreadsheetColumnName(earlier.column);
      if (!reject(std::move(message))) return std::nullopt;
      continue;
    }
    names.try_emplace(normalisedHeaderName(header[i]), Registered{i, true});
  }
  std::vector<Binding> bindings;
  for (const Field<MarkerFields>& f : Record::fields())
    if (const auto at = names.find(f.name); at != names.end()) bindings.push_back({&f, at->second.column});
  return bindings;
}

// Reads the rows as ReadMarkerTable does; false when a rejection stopped it.
bool readRows(std::string_view text, const NumberCulture& culture, std::vector<Record>& records,
              const Rejection& reject) {
  TableSplitter splitter(text);
  if (!splitter.nextRow()) {
    reject("the table has no rows: the text is empty or holds only line breaks");
    return false;
  }
  const std::optional<std::vector<Binding>> bound = bindHeader(splitter.cells(), reject);
  if (!bound) return false;
  const std::vector<Binding>& bindings = *bound;

  // A record is over two kilobytes; growing the array by doubling would copy the table
  // several times over. Below the header there are no more rows than line feeds, and
  // capacity that stays unused is never touched.
  records.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  int row = 1;
  while (splitter.nextRow()) {
    ++row;
    const std::span<const std::string_view> cells = splitter.cells();
    Record& record = records.emplace_back();
    for (const Binding& b : bindings) {
      if (b.column >= cells.size() || cells[b.column].empty()) continue;
      const std::string_view cell = cells[b.column];
      switch (b.field->kind()) {
        case FieldKind::Text:
          record.*std::get<std::string MarkerFields::*>(b.field->member) = cell;
          break;
        case FieldKind::Int:
          record.*std::get<std::int32_t MarkerFields::*>(b.field->member) = convertIntegerCell(cell);
          break;
        case FieldKind::Float: {
          Result<float> value = convertFloatCell(cell, culture);
          if (value)
            record.*std::get<float MarkerFields::*>(b.field->member) = *value;
          else if (!reject(where(row, b.column, b.field->name) + ": " + quotedCell(cell) + " " + value.error()))
            return false;
          break;
        }
        case FieldKind::Flag: {
          const std::optional<bool> value = convertFlagCell(cell);
          if (value)
            record.*std::get<bool MarkerFields::*>(b.field->member) = *value;
          else if (!reject(where(row, b.column, b.field->name) + ": " + quotedCell(cell) +
                           " is not a flag: write TRUE or FALSE"))
            return false;
          break;
        }
      }
    }
  }
  return true;
}

}  // namespace

Result<std::vector<SpreadsheetContentMetadata>> ReadMarkerTable(std::string_view text, const NumberCulture& culture) {
  std::vector<Record> records;
  std::string error;
  if (!readRows(text, culture, records, [&error](std::string why) {
        error = std::move(why);
        return false;
      }))
    return Error{std::move(error)};
  return records;
}

std::vector<std::string> markerTableRejections(std::string_view text, const NumberCulture& culture) {
  std::vector<Record> records;
  std::vector<std::string> rejections;
  readRows(text, culture, records, [&rejections](std::string why) {
    rejections.push_back(std::move(why));
    return true;
  });
  return rejections;
}

std::string normalisedHeaderName(std::string_view cell) {
  std::string name;
  for (char c : cell) {
    if (c >= 'A' && c <= 'Z')
      name += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      name += c;
  }
  return name;
}

std::string spreadsheetColumnName(std::size_t column) {
  std::string name;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

std::string quotedCell(std::string_view cell, std::size_t longest) {
  std::size_t shown = std::min(cell.size(), longest);
  // Never cut a UTF-8 sequence in two: the text may end up in JSON.
  while (shown < cell.size() && shown > 0 && (static_cast<unsigned char>(cell[shown]) & 0xC0) == 0x80) --shown;
  std::string s = "\"";
  for (std::size_t i = 0; i < shown; ++i) {
    if (cell[i] == '\n')
      s += "\\n";
    else if (cell[i] == '\r')
      s += "\\r";
    else
      s += cell[i];
  }
  if (shown < cell.size()) s += "...";
  return s + "\"";
}

}  // namespace qm
