#pragma once
// One row of the marker table. The table reader fills the fields that have a column and
// leaves the rest at their defaults. A record is never changed after reading.

#include "catalogue/MarkerFields.h"

#include <vector>

namespace qm {

struct SpreadsheetContentMetadata : MarkerFields {
  // Declared with the record for nesting; the table never fills it and nothing reads it.
  std::vector<SpreadsheetContentMetadata> m_SpreadsheetContentMetadata;
};

}  // namespace qm
