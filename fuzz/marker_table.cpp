// The marker table reader on any text: the splitter, the reader under both number formats
// and the check command's report must agree and never read outside the text.

#include "FuzzCheck.h"
#include "NumberCultures.h"
#include "catalogue/CheckMarkerTable.h"
#include "catalogue/FetchedTable.h"
#include "catalogue/MarkerTable.h"
#include "catalogue/TableSplitter.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Each byte of the text ends up in one cell at most: quotes and escapes only shrink it.
  std::size_t cellBytes = 0;
  unsigned sum = 0;
  qm::TableSplitter rows(text);
  while (rows.nextRow()) {
    for (std::string_view cell : rows.cells()) {
      cellBytes += cell.size();
      for (char c : cell) sum += static_cast<unsigned char>(c);  // every byte is read
    }
  }
  QM_FUZZ_CHECK(cellBytes <= size);
  (void)sum;

  for (const qm::NumberCulture* culture : qm::fuzz::numberCultures()) {
    const auto records = qm::ReadMarkerTable(text, *culture);
    const qm::TableCheck check = qm::checkMarkerTable(text, *culture);
    // The check also refuses what reads as rows but whose header names no field of a marker
    // row, as a fetched sheet is refused: a web page or random bytes saved as a file.
    const bool table = records.ok() && qm::headerNamesAnyField(text);
    QM_FUZZ_CHECK(check.accepted == table);
    if (table) {
      QM_FUZZ_CHECK(check.records.size() == records->size());
      QM_FUZZ_CHECK(check.error.empty());
    } else {
      QM_FUZZ_CHECK(!check.error.empty());
      if (!records.ok()) QM_FUZZ_CHECK(check.error == records.error());
      // A rejected table is warned of nothing but where a quote was left open.
      QM_FUZZ_CHECK(check.warnings.size() <= 1);
    }
    // The report is JSON whatever bytes the cells held (read back once: it is the same
    // code under either number format).
    if (culture != &qm::NumberCulture::invariant()) continue;
    const auto report = nlohmann::json::parse(qm::toJson(check, -1), nullptr, false);
    QM_FUZZ_CHECK(!report.is_discarded());
    QM_FUZZ_CHECK(report["accepted"] == check.accepted);
  }
  return 0;
}
