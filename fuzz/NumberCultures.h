#pragma once
// The number formats a device may read a table under: the invariant one, and a decimal
// comma with '.' between groups.

#include "catalogue/CellConversion.h"

#include <array>

namespace qm::fuzz {

inline const std::array<const NumberCulture*, 2>& numberCultures() {
  static const NumberCulture decimalComma{",", "."};
  static const std::array<const NumberCulture*, 2> both{&NumberCulture::invariant(), &decimalComma};
  return both;
}

}  // namespace qm::fuzz
