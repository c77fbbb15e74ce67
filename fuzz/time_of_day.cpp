// The variant time values on any text: a time reads or fails naming the text, and a
// time-range search over variants holding such times never misreads a window.

#include "FuzzCheck.h"
#include "NumberCultures.h"
#include "content/VariantSelection.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (const qm::NumberCulture* culture : qm::fuzz::numberCultures()) {
    const auto minutes = qm::parseTimeOfDay(input, *culture);
    if (!minutes) QM_FUZZ_CHECK(minutes.error().find('"' + std::string(input) + '"') == 0);
  }

  // The input as the cells of a row: start and end times of variants, separated by
  // newlines, with the first line as the time of finding.
  std::vector<std::string> cells;
  std::size_t from = 0;
  while (from <= input.size() && cells.size() < 17) {
    const std::size_t end = std::min(input.find('\n', from), input.size());
    cells.emplace_back(input.substr(from, end - from));
    from = end + 1;
  }
  const int now = static_cast<int>(cells[0].size() * 37 % 1440);
  std::vector<qm::NumberedVariant> variants;
  for (std::size_t i = 1; i + 1 < cells.size(); i += 2)
    variants.push_back({static_cast<int>(variants.size() + 1), {"v" + std::to_string(i), cells[i], cells[i + 1], ""}});
  const auto match = qm::matchTimeRange(variants, qm::VariantKind::Video, now, qm::NumberCulture::invariant());
  if (match && *match) {
    const qm::TimeRangeMatch& m = **match;
    QM_FUZZ_CHECK(m.index < variants.size());
    QM_FUZZ_CHECK(m.start < now && now < m.end);
    QM_FUZZ_CHECK(*qm::parseTimeOfDay(variants[m.index].variant.StartTime, qm::NumberCulture::invariant()) == m.start);
  } else if (!match) {
    QM_FUZZ_CHECK(match.error().starts_with("Wrong time in variant "));
  }
  return 0;
}
