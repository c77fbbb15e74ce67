#pragma once
// Which of a marker row's video or model variants a found event shows: the one whose
// daily window holds the time of finding, one drawn at random, or the first. The chosen
// variant's link becomes the marker's link. The clock, the random draw and the log are
// handed in, so a selection can be replayed at any time of day.

#include "catalogue/CellConversion.h"
#include "catalogue/MarkerFields.h"
#include "content/URLRandomTimeRange.h"
#include "engine/Result.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Minutes since midnight of "hours:minutes". The hours may carry a fraction in the
// culture's decimal separator and a sign; the minutes are a whole number. Neither part
// is limited (0:90 is 90, 25:00 is 1500, -1:00 is -60), and a sign belongs to its own part
// only (-1:30 is -30). The error names the text.
Result<int> parseTimeOfDay(std::string_view text, const NumberCulture& culture);

// Which fields a row's variants come from, by its content type in any letter case.
enum class VariantKind { None, Video, Model };
VariantKind variantKindOf(std::string_view contentType);

enum class VariantColumn { URL, StartTime, EndTime, Link };

// The field name of variant k's cell: "VideoURL3", "AssetBundle3StartTime", "Link3".
std::string variantColumnName(VariantKind kind, int k, VariantColumn column);

struct NumberedVariant {
  int number = 0;  // k, 1 to 8
  URLRandomTimeRange variant;
};

// The variants of the row's kind whose URL is set, in order of k; none for a row whose
// content type selects nothing.
std::vector<NumberedVariant> collectVariants(const MarkerFields& row);

struct TimeRangeMatch {
  std::size_t index = 0;  // into the variants searched
  int start = 0, end = 0;  // the window in minutes
};

// The first variant whose window holds now, both ends excluded; variants with an empty
// start or end are passed over unread. A time that is read and fails ends the search: the
// error names the variant and its column ("Wrong time in variant 1 (Video1StartTime): ...").
Result<std::optional<TimeRangeMatch>> matchTimeRange(std::span<const NumberedVariant> variants, VariantKind kind,
                                                     int now, const NumberCulture& culture);

struct LocalTime {
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
};

LocalTime deviceLocalTime();

class VariantSelector {
 public:
  using LogSink = std::function<void(const std::string&)>;
  using Clock = std::function<LocalTime()>;
  using RandomSource = std::function<int(int n)>;  // uniform in 0 to n - 1

  // A generator seeded from the device's entropy; nothing ever reseeds it, so finding a
  // marker again draws anew.
  static RandomSource deviceRandomSource();

  explicit VariantSelector(LogSink log, Clock clock = deviceLocalTime, RandomSource random = deviceRandomSource(),
                           NumberCulture culture = NumberCulture::invariant());

  // The last row's variants and the chosen variant's link; both outlive a selection.
  std::vector<URLRandomTimeRange> URLList;
  std::string Link;

  // The URL to show for the row (empty for none), setting Link when a variant is chosen.
  // objectText is the text form of the target's metadata component for the log. A time
  // that does not read fails the selection: its line has been logged by then, and the
  // found event must end without showing anything.
  Result<std::string> ManageRandomAndTimeRangeModes(const MarkerFields& Metadata, std::string_view objectText);

  // Collects the variants into URLList and picks one at random (Random on) or by the
  // time of day (Random off).
  Result<std::string> GetList(const MarkerFields& Metadata);

 private:
  std::string pickAtRandom();
  Result<std::string> pickByTimeRange(std::span<const NumberedVariant> variants, VariantKind kind);

  LogSink log_;
  Clock clock_;
  RandomSource random_;
  NumberCulture culture_;
};

}  // namespace qm
