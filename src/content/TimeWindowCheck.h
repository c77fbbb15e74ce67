#pragma once
// What the check command says about the variants of video and model rows: the times and
// windows that would make a marker show nothing, or stop its found event, at some hour
// of the day, and what each time-range row would show at a given time.

#include "catalogue/CellConversion.h"
#include "catalogue/CheckMarkerTable.h"
#include "catalogue/SpreadsheetContentMetadata.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm {

// Warnings in row order (record k is row k + 2), then variant order. Rows that pick by
// time (UseTimeRange without Random): a variant with times but no URL, a URL without a
// start or end time, a time that does not read (the column is the time's own), and a
// window that never holds a minute of the day (an end not after its start, such as one
// across midnight). Rows that pick at random: times that play no part.
std::vector<TableWarning> checkTimeWindows(std::span<const SpreadsheetContentMetadata> records,
                                           const NumberCulture& culture = NumberCulture::invariant());

struct ShownAtTime {
  enum class Outcome {
    Variant,  // variant and its url and link show
    Nothing,  // no window holds the time: no video or model, and the link stays the previous marker's
    Stops,    // a time read on the way fails: the found event ends and nothing of the row shows
  };

  int row = 0;  // as the editor counts it
  std::int32_t Number = 0;
  std::string ImageTargetName;
  Outcome outcome = Outcome::Nothing;
  int variant = 0;  // k, when a variant shows
  std::string url, link;
  std::string error;  // why the found event stops
};

// For every row that picks by time, what finding its marker at hour:minute shows.
std::vector<ShownAtTime> whatShowsAt(std::span<const SpreadsheetContentMetadata> records, int hour, int minute,
                                     const NumberCulture& culture = NumberCulture::invariant());

}  // namespace qm
