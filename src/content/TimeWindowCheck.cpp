/*
 * Finds variants in marker-table records whose time windows can never match or would stop a found
 * event, and works out what a time-range row shows at a given minute. checkTimeWindows builds a
 * RowChecker for each record that has a variant kind, and the checkers append to one shared list,
 * so warnings come out in row order. whatShowsAt judges nothing itself: it runs collectVariants
 * and matchTimeRange on the row and records the outcome. Both number rows alike, and both pass
 * over a row whose time and random flags are both on or both off.
 */
#include "content/TimeWindowCheck.h"

#include "catalogue/SpreadsheetContentMetadata.h"
#include "content/VariantSelection.h"

#include <algorithm>
#include <cassert>

namespace qm {

namespace {

using Record = SpreadsheetContentMetadata;

constexpr int kLastMinuteOfDay = 23 * 60 + 59;

// name must be that of a text field of the record: the assert checks it, and the member pointer
// taken from the field then reads the cell by reference, without a copy.
const std::string& cell(const Record& r, const std::string& name) {
  const Field<MarkerFields>* f = findField(Record::fields(), name);
  assert(f && f->kind() == FieldKind::Text);
  return r.*std::get<std::string MarkerFields::*>(f->member);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The two flags exclude each other here: with both set, neither this nor picksAtRandom holds.
bool picksByTime(const Record& r) { return r.UseTimeRange && !r.Random; }
bool picksAtRandom(const Record& r) { return r.Random && !r.UseTimeRange; }

// Checks one record. It keeps references to the record, the culture and the warning list, so all
// three must outlive it.
class RowChecker {
 public:
  RowChecker(int row, const Record& r, VariantKind kind, const NumberCulture& culture,
             std::vector<TableWarning>& warnings)
      : row_(row), record_(r), kind_(kind), culture_(culture), warnings_(warnings) {}

  // Goes through the variants in number order, because the wording for an unreadable time depends
  // on whether an earlier window can match.
  void timeRangeVariants() {
    // Until a window that can match comes before it, a variant is examined on every find.
    bool earlierCanMatch = false;
    for (int k = 1; k <= 8; ++k) {
      const std::string urlColumn = variantColumnName(kind_, k, VariantColumn::URL);
      const std::string startColumn = variantColumnName(kind_, k, VariantColumn::StartTime);
      const std::string endColumn = variantColumnName(kind_, k, VariantColumn::EndTime);
      const std::string& url = cell(record_, urlColumn);
      const std::string& start = cell(record_, startColumn);
      const std::string& end = cell(record_, endColumn);
      const std::string variant = "variant " + std::to_string(k);

      if (url.empty()) {
        // A variant with URL, start and end all empty is simply unused and gets no warning.
        if (!start.empty() || !end.empty())
          warn(urlColumn, variant + " has a time window but no URL, so it is left out and never shows");
        continue;
      }
      if (start.empty() || end.empty()) {
        const char* missing = start.empty() && end.empty() ? "no start or end time"
                              : start.empty()              ? "no start time"
                                                           : "no end time";
        // When both times are missing there is still one warning, placed on the start column.
        warn(start.empty() ? startColumn : endColumn,
             variant + " has " + missing + ", so the time-range selection passes it over and it never shows");
        continue;
      }

      const char* stops = earlierCanMatch
                              ? "; a found event at a time that no earlier window holds stops at this time, before "
                                "any content of the row shows (its image and audio included)"
                              : "; every found event of this marker stops at this time, before any content of the "
                                "row shows (its image and audio included)";
      // Both ends are parsed before either failure skips the variant, so two unreadable times give
      // two warnings.
      const Result<int> from = parseTimeOfDay(start, culture_);
      if (!from) warn(startColumn, from.error() + stops);
      const Result<int> to = parseTimeOfDay(end, culture_);
      if (!to) warn(endColumn, to.error() + stops);
      if (!from || !to) continue;

      const std::string window = variant + "'s window " + quoted(start) + " to " + quoted(end);
      if (*to == *from) {
        warn(endColumn, window + " ends when it starts, so it never matches");
      } else if (*to < *from) {
        warn(endColumn, window +
                            " ends before it starts, so it never matches: a window cannot cross midnight; split it "
                            "into one that ends at 24:00 and one that starts at -1:00");
      } else if (std::max(*from + 1, 0) > std::min(*to - 1, kLastMinuteOfDay)) {
        warn(endColumn, window +
                            " holds no minute of the day between its ends (both ends are excluded, and the clock "
                            "reads 0:00 to 23:59), so it never matches");
      } else {
        // Set only for a window that holds a minute of the day; skipped, unreadable and empty
        // windows leave the flag as it was.
        earlierCanMatch = true;
      }
    }
  }

  void randomVariants() {
    for (int k = 1; k <= 8; ++k) {
      if (cell(record_, variantColumnName(kind_, k, VariantColumn::StartTime)).empty() &&
          cell(record_, variantColumnName(kind_, k, VariantColumn::EndTime)).empty())
        continue;
      // One warning covers the whole row, so the search ends at the first variant that has a time.
      warn("Random", "the row picks a variant at random, so the start and end times of its variants play no part");
      return;
    }
  }

 private:
  void warn(std::string column, std::string message) {
    warnings_.push_back({row_, std::move(column), std::move(message)});
  }

  int row_;
  const Record& record_;
  VariantKind kind_;
  const NumberCulture& culture_;
  std::vector<TableWarning>& warnings_;
};

}  // namespace

std::vector<TableWarning> checkTimeWindows(std::span<const SpreadsheetContentMetadata> records,
                                           const NumberCulture& culture) {
  std::vector<TableWarning> warnings;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const VariantKind kind = variantKindOf(r.ContentType);
    if (kind == VariantKind::None) continue;  // the selection never runs for such a row
    // Record 0 is reported as row 2: rows count from 1, and one comes before the records.
    RowChecker checker(static_cast<int>(i) + 2, r, kind, culture, warnings);
    if (picksByTime(r))
      checker.timeRangeVariants();
    else if (picksAtRandom(r))
      checker.randomVariants();
  }
  return warnings;
}

std::vector<ShownAtTime> whatShowsAt(std::span<const SpreadsheetContentMetadata> records, int hour, int minute,
                                     const NumberCulture& culture) {
  std::vector<ShownAtTime> shown;
  // Minutes since midnight, the unit the windows are compared in: 9:30 becomes 570.
  const int now = hour * 60 + minute;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const VariantKind kind = variantKindOf(r.ContentType);
    if (kind == VariantKind::None || !picksByTime(r)) continue;
    const std::vector<NumberedVariant> variants = collectVariants(r);

    ShownAtTime s;
    s.row = static_cast<int>(i) + 2;
    s.Number = r.Number;
    s.ImageTargetName = r.ImageTargetName;
    const Result<std::optional<TimeRangeMatch>> match = matchTimeRange(variants, kind, now, culture);
    // There are two layers to tell apart: a failed Result means a time stopped the selection,
    // while an empty optional means no window holds now, and s then keeps its default outcome.
    if (!match) {
      s.outcome = ShownAtTime::Outcome::Stops;
      s.error = match.error();
    } else if (*match) {
      // index is a position in variants, not a variant number; the two differ once a variant has
      // been left out, so the number is taken from the entry.
      const NumberedVariant& v = variants[(*match)->index];
      s.outcome = ShownAtTime::Outcome::Variant;
      s.variant = v.number;
      s.url = v.variant.URL;
      s.link = v.variant.Link;
    }
    shown.push_back(std::move(s));
  }
  return shown;
}

}  // namespace qm
