#pragma once
// Turning one table cell into a field value. Editors type numbers the way their
// spreadsheet shows them ("1,000", "5.0", " 12-"), so the grammar is looser than
// std::from_chars; what each rule does with a cell it cannot read differs by field kind
// and is part of the table format.

#include "engine/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The separators of the device's number format. Only float cells without a '.' are read
// under it; every other number cell is read in the invariant format.
struct NumberCulture {
  std::string decimalSeparator = ".";
  std::string groupSeparator = ",";

  static const NumberCulture& invariant();
};

// Invariant format: white space around, a leading or a trailing sign, ',' between digits,
// and '.' only when nothing but zeros follows it. Anything else, or a value beyond 32
// bits, reads as 0.
std::int32_t convertIntegerCell(std::string_view cell);

// A float cell, or why the table must be rejected (the error completes a sentence that
// starts with the cell: "... is not a number"). A cell with a '.' is read in the
// invariant format (as integers, but with a fraction and no exponent) and reads as 0 when
// it does not parse. Any other cell goes through the general conversion under the
// culture: white space around, a leading sign, group separators, the culture's decimal
// separator and an exponent; a cell it cannot read, or one beyond the float range,
// rejects.
Result<float> convertFloatCell(std::string_view cell, const NumberCulture& culture);

// true or false in any letter case, white space around allowed; nothing else.
std::optional<bool> convertFlagCell(std::string_view cell);

}  // namespace qm
