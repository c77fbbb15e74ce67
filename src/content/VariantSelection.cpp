/*
 * Chooses the URL and link a found marker shows from the up to eight numbered variants in its row.
 * ManageRandomAndTimeRangeModes is the entry: with exactly one of the two mode flags on it goes
 * through GetList, otherwise it takes variant 1 directly. GetList fills URLList from
 * collectVariants, then draws at random or lets matchTimeRange compare the clock with each window
 * through parseTimeOfDay. A time that does not read travels back up as an Error, while an empty
 * string means nothing to show. The free functions keep no state; the selector holds URLList and
 * Link between calls.
 */
#include "content/VariantSelection.h"

#include "engine/CharConv.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <random>

namespace qm {

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed. Plain
// comparisons keep the test independent of the process locale.
bool isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's text, so it must not outlive that text. Text of white
// space alone comes back empty.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && isWhite(s.back())) s.remove_suffix(1);
  return s;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Changes only A to Z; other bytes, such as those of UTF-8 letters, pass through untouched.
std::string asciiLower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// A leading sign, digits and at most one decimal separator with digits on either side
// (or both); no group separators and no exponent, so "1,000" in an invariant culture is
// not a thousand hours but an error the editor gets to see.
std::optional<double> readHours(std::string_view part, const NumberCulture& culture) {
  std::string_view s = trimmed(part);
  bool negative = false;
  // One sign at most is taken, and it must touch the number: the loop below refuses a second sign.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The number is rebuilt with '.' as its separator, because the conversion below knows no
  // culture: "1,5" under a decimal comma becomes "1.5".
  std::string canonical;
  bool digits = false, point = false;
  while (!s.empty()) {
    if (isDigit(s.front())) {
      canonical += s.front();
      digits = true;
      s.remove_prefix(1);
    } else if (!point && !culture.decimalSeparator.empty() && s.starts_with(culture.decimalSeparator)) {
      canonical += '.';
      point = true;
      // A culture's separator is a string and may be longer than one byte, so its whole length is
      // skipped.
      s.remove_prefix(culture.decimalSeparator.size());
    } else {
      return std::nullopt;
    }
  }
  // Refuses an empty part, a lone sign and a lone separator, so ":30" is an error and not half
  // past midnight.
  if (!digits) return std::nullopt;
  double value = 0;
  const auto [end, ec] = fromChars(canonical.data(), canonical.data() + canonical.size(), value,
                                         std::chars_format::fixed);
  // Digits that overflow a double are refused here, as is a conversion that stops before the end
  // of the text.
  if (ec != std::errc() || end != canonical.data() + canonical.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<std::int64_t> readMinutes(std::string_view part) {
  std::string_view s = trimmed(part);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Nothing after the colon, or only a sign, is an error: "12:" does not mean 12:00.
  if (s.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : s) {
    if (!isDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // Checking after every digit keeps the 64-bit magnitude from overflowing on long input. The
    // bound is 2147483648, one above the largest positive value, because the negative range
    // reaches that far.
    if (magnitude > (std::int64_t{1} << 31)) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // 2147483648 passes the loop but is accepted only with a minus sign.
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return value;
}

// Pointers to members let one loop walk fields that differ only by the number in their names.
struct VariantMembers {
  std::string MarkerFields::*url;
  std::string MarkerFields::*start;
  std::string MarkerFields::*end;
};

#define QM_VIDEO(k) VariantMembers{&MarkerFields::VideoURL##k, &MarkerFields::Video##k##StartTime, &MarkerFields::Video##k##EndTime}
#define QM_MODEL(k)                                                                         \
  VariantMembers{&MarkerFields::AssetBundleURL##k, &MarkerFields::AssetBundle##k##StartTime, \
                 &MarkerFields::AssetBundle##k##EndTime}
// The entry at index i belongs to variant i + 1; kModel and kLink follow the same order, and
// collectVariants relies on it.
const VariantMembers kVideo[8] = {QM_VIDEO(1), QM_VIDEO(2), QM_VIDEO(3), QM_VIDEO(4),
                                  QM_VIDEO(5), QM_VIDEO(6), QM_VIDEO(7), QM_VIDEO(8)};
const VariantMembers kModel[8] = {QM_MODEL(1), QM_MODEL(2), QM_MODEL(3), QM_MODEL(4),
                                  QM_MODEL(5), QM_MODEL(6), QM_MODEL(7), QM_MODEL(8)};
#undef QM_VIDEO
#undef QM_MODEL
// Video and model variants share the links.
std::string MarkerFields::* const kLink[8] = {&MarkerFields::Link1, &MarkerFields::Link2, &MarkerFields::Link3,
                                                &MarkerFields::Link4, &MarkerFields::Link5, &MarkerFields::Link6,
                                                &MarkerFields::Link7, &MarkerFields::Link8};

}  // namespace

// Hours and minutes are read separately and added as whole minutes: "1.5:20" gives 5400000 ms, so
// 90 minutes, plus 20, which is 110.
Result<int> parseTimeOfDay(std::string_view text, const NumberCulture& culture) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos)
    return Error{quoted(text) + " is not a time of day: it has no ':' between hours and minutes"};
  const std::string_view hoursPart = text.substr(0, colon);
  std::string_view minutesPart = text.substr(colon + 1);
  minutesPart = minutesPart.substr(0, minutesPart.find(':'));  // parts after the second ':' are ignored

  const std::optional<double> hours = readHours(hoursPart, culture);
  if (!hours)
    return Error{quoted(text) + " is not a time of day: its hours " + quoted(hoursPart) + " are not a number"};
  // The hours become a duration rounded to the millisecond before minutes are cut from
  // it, so 0.0166666 hours (59999.76 ms) is one minute, not none.
  const double milliseconds = std::round(*hours * 3'600'000.0);
  // Written as a negation so that a NaN would be refused too. The limit lies below the largest
  // 64-bit integer, which keeps the cast that follows defined.
  if (!(std::abs(milliseconds) < 9.0e18))
    return Error{quoted(text) + " is not a time of day: its hours " + quoted(hoursPart) + " are out of range"};
  const std::int64_t hourMinutes = static_cast<std::int64_t>(milliseconds) / 60'000;  // toward zero

  const std::optional<std::int64_t> minutes = readMinutes(minutesPart);
  if (!minutes)
    return Error{quoted(text) + " is not a time of day: its minutes " + quoted(minutesPart) +
                 " are not a whole 32-bit number"};
  // The sum cannot overflow 64 bits, since both terms are already bounded; only the 32-bit result
  // needs the check below.
  const std::int64_t total = hourMinutes + *minutes;
  if (total > INT32_MAX || total < INT32_MIN)
    return Error{quoted(text) + " is not a time of day: it is beyond the minutes a 32-bit number holds"};
  return static_cast<int>(total);
}

VariantKind variantKindOf(std::string_view contentType) {
  const std::string type = asciiLower(contentType);
  if (type == "video" || type == "videoalpha") return VariantKind::Video;
  if (type == "object") return VariantKind::Model;
  return VariantKind::None;
}

// Links are shared by both kinds, so their name is settled before the kind matters. Any kind other
// than Model gets the "Video" prefix.
std::string variantColumnName(VariantKind kind, int k, VariantColumn column) {
  assert(k >= 1 && k <= 8);
  const std::string n = std::to_string(k);
  if (column == VariantColumn::Link) return "Link" + n;
  const std::string prefix = kind == VariantKind::Model ? "AssetBundle" : "Video";
  switch (column) {
    case VariantColumn::URL: return prefix + "URL" + n;
    case VariantColumn::StartTime: return prefix + n + "StartTime";
    case VariantColumn::EndTime: return prefix + n + "EndTime";
    case VariantColumn::Link: break;
  }
  return {};
}

std::vector<NumberedVariant> collectVariants(const MarkerFields& row) {
  std::vector<NumberedVariant> variants;
  const VariantKind kind = variantKindOf(row.ContentType);
  if (kind == VariantKind::None) return variants;
  const VariantMembers* members = kind == VariantKind::Video ? kVideo : kModel;
  for (int i = 0; i < 8; ++i) {
    const VariantMembers& m = members[i];
    // A variant without a URL is left out whatever its times say, so a list position no
    // longer tells k; the number travels with the variant for the log.
    if ((row.*m.url).empty()) continue;
    // With URLs only in variants 1 and 4, the list holds numbers 1 and 4 at positions 0 and 1.
    variants.push_back({i + 1, {row.*m.url, row.*m.start, row.*m.end, row.*kLink[i]}});
  }
  return variants;
}

// Variants are read lazily in list order. A match returns at once, so a bad time in a later
// variant goes unnoticed, while one in an earlier variant fails the search even if a later window
// would match.
Result<std::optional<TimeRangeMatch>> matchTimeRange(std::span<const NumberedVariant> variants, VariantKind kind,
                                                     int now, const NumberCulture& culture) {
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const NumberedVariant& v = variants[i];
    if (v.variant.StartTime.empty() || v.variant.EndTime.empty()) continue;
    auto read = [&](const std::string& text, VariantColumn column) -> Result<int> {
      Result<int> minutes = parseTimeOfDay(text, culture);
      if (!minutes)
        return Error{"Wrong time in variant " + std::to_string(v.number) + " (" +
                     variantColumnName(kind, v.number, column) + "): " + minutes.error()};
      return minutes;
    };
    const Result<int> start = read(v.variant.StartTime, VariantColumn::StartTime);
    if (!start) return Error{start.error()};
    const Result<int> end = read(v.variant.EndTime, VariantColumn::EndTime);
    if (!end) return Error{end.error()};
    // Both comparisons are strict: 9:00 to 17:00 is 540 to 1020 and holds 541 to 1019. A window of
    // 22:00 to 6:00 would need a minute above 1320 and below 360, so it matches nothing.
    if (*start < now && now < *end) return std::optional<TimeRangeMatch>{TimeRangeMatch{i, *start, *end}};
  }
  // No match is a success holding an empty optional, which callers must tell apart from an Error.
  return std::optional<TimeRangeMatch>{};
}

LocalTime deviceLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min};
}

VariantSelector::RandomSource VariantSelector::deviceRandomSource() {
  // The engine is shared because std::function copies its target: every copy of the source then
  // advances the same sequence instead of repeating it.
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  return [engine](int n) { return std::uniform_int_distribution<int>(0, n - 1)(*engine); };
}

VariantSelector::VariantSelector(LogSink log, Clock clock, RandomSource random, NumberCulture culture)
    : log_(std::move(log)), clock_(std::move(clock)), random_(std::move(random)), culture_(std::move(culture)) {
  // Tests the members, as the parameters have been moved from by now. An empty function would
  // otherwise throw only when first called.
  assert(log_ && clock_ && random_);
}

Result<std::string> VariantSelector::ManageRandomAndTimeRangeModes(const MarkerFields& Metadata,
                                                                   std::string_view objectText) {
  std::string url;
  // On two flags, inequality means exactly one is on.
  if (Metadata.UseTimeRange != Metadata.Random) {
    Result<std::string> chosen = GetList(Metadata);
    if (!chosen) return chosen;
    url = std::move(chosen).value();
  } else {
    // Both flags or neither: variant 1, even an empty one, which then shows nothing.
    switch (variantKindOf(Metadata.ContentType)) {
      case VariantKind::Video:
        // Nothing is filtered on this path, so Link is replaced even when the URL is empty.
        url = Metadata.VideoURL1;
        Link = Metadata.Link1;
        break;
      case VariantKind::Model:
        url = Metadata.AssetBundleURL1;
        Link = Metadata.Link1;
        break;
      case VariantKind::None: break;
    }
  }
  log_("<color=green>Image Target: " + std::string(objectText) + "   Metadata.Type: " + Metadata.ContentType +
       "    Selected URL: " + url + "</color>");
  return url;
}

Result<std::string> VariantSelector::GetList(const MarkerFields& Metadata) {
  URLList.clear();
  const std::vector<NumberedVariant> variants = collectVariants(Metadata);
  // URLList gets the same variants in the same order, so an index found in one is valid in the
  // other.
  for (const NumberedVariant& v : variants) URLList.push_back(v.variant);
  // Leaves before any draw or clock reading; Link keeps its earlier value.
  if (URLList.empty()) return std::string();

  std::string url;
  if (Metadata.Random) {
    url = pickAtRandom();
  } else {
    Result<std::string> chosen = pickByTimeRange(variants, variantKindOf(Metadata.ContentType));
    if (!chosen) return chosen;
    url = std::move(chosen).value();
  }
  log_("Link:" + Link);
  return url;
}

// Needs a non-empty URLList, which GetList ensures. Only variants with a URL take part in the
// draw, and their times are not looked at.
std::string VariantSelector::pickAtRandom() {
  const int n = static_cast<int>(URLList.size());
  const int p = random_(n);
  assert(p >= 0 && p < n);
  Link = URLList[p].Link;
  return URLList[p].URL;
}

// The variants passed in must be those URLList was just built from, because the match comes back
// as an index.
Result<std::string> VariantSelector::pickByTimeRange(std::span<const NumberedVariant> variants, VariantKind kind) {
  // One reading serves the whole selection, so the logged hour, the compared minutes and
  // the match line agree even when the minute turns during it.
  const LocalTime time = clock_();
  log_("DateTime.Now.Hour: " + std::to_string(time.hour));
  // Minutes since midnight, the unit parseTimeOfDay returns: 14:05 is 845.
  const int now = time.hour * 60 + time.minute;

  const Result<std::optional<TimeRangeMatch>> match = matchTimeRange(variants, kind, now, culture_);
  if (!match) {
    log_(match.error());
    return Error{match.error()};
  }
  // Link is left alone here, so it still holds the link of the last variant chosen.
  if (!*match) {
    log_("Wrong Time Limits for URL: ");
    return std::string();
  }
  const TimeRangeMatch& m = **match;
  const URLRandomTimeRange& chosen = URLList[m.index];
  Link = chosen.Link;
  log_(chosen.StartTime + " > " + std::to_string(time.hour) + ":" + std::to_string(time.minute) + " < " +
       chosen.EndTime + "   or  " + std::to_string(m.start) + " > " + std::to_string(now) + " < " +
       std::to_string(m.end) + "  Link: " + Link);
  return chosen.URL;
}

}  // namespace qm
