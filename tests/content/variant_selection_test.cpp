/*
 * Checks how a VariantSelector picks one URL and its link out of a row's numbered variants, by
 * time window, by random draw, or by taking the first. Most tests build a row through the helpers,
 * hand it to a selector whose clock, draw and log are supplied by the test, and compare the URL,
 * Link, the log lines or URLList afterwards. Link and URLList live in the selector and persist
 * between calls, so several cases are about what a call leaves untouched. The remaining tests
 * cover the spread of the draws and how often the clock is read.
 */
#include "content/VariantSelection.h"

#include "Rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qm {
// Needed by ElementsAre to compare list entries. It stands in the namespace of the type, as does
// PrintTo below, because GoogleMock and GoogleTest find both by argument-dependent lookup.
bool operator==(const URLRandomTimeRange& a, const URLRandomTimeRange& b) {
  return a.URL == b.URL && a.StartTime == b.StartTime && a.EndTime == b.EndTime && a.Link == b.Link;
}
void PrintTo(const URLRandomTimeRange& v, std::ostream* os) {
  *os << "{" << v.URL << ", " << v.StartTime << ", " << v.EndTime << ", " << v.Link << "}";
}
}  // namespace qm

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Reads "9,5" as nine and a half. It is defined ahead of the case tables in the same file, and the
// cases keep its address.
const NumberCulture kCommaDecimal{",", "."};
// Put into Link before each selection made through the harness, so that a link left alone can be
// told from one set to empty.
const std::string kPrevious = "https://previous.example/link";

// A selector on a clock and a draw that the test sets, keeping every log line and every
// n the draw was asked for.
struct Harness {
  // The callbacks capture this harness, so changing the time or the drawn number later affects the
  // next selection, and the harness must not be moved. The draw callback returns the preset number
  // whatever range it is asked for, so a case has to keep it below the number of filled variants.
  explicit Harness(LocalTime at = {}, int draw = 0, const NumberCulture& culture = NumberCulture::invariant())
      : time(at), drawn(draw), selector([this](const std::string& line) { lines.push_back(line); },
                                        [this] { return time; },
                                        [this](int n) {
                                          asked.push_back(n);
                                          return drawn;
                                        },
                                        culture) {
    selector.Link = kPrevious;
  }

  LocalTime time;
  int drawn;
  std::vector<std::string> lines;
  std::vector<int> asked;
  // Has to stay the last member: the clock, the draw and the two records its callbacks reach are
  // then constructed before it and destroyed after it.
  VariantSelector selector;
};

// Variants are given with their own number k, so gaps are possible, and the extra cells fill
// further columns by name, such as a decoy video URL on an object row.
MarkerFields row(std::string type, Mode mode, const std::vector<VariantCells>& variants,
                   const std::vector<Cell>& more = {}) {
  return rowOf<MarkerFields>(std::move(type), mode, variants, more);
}

MarkerFields timeRangeVideo(const std::vector<VariantCells>& variants) { return row("video", Mode::TimeRange, variants); }

// Three overlapping windows: 11:00 to 13:00 spans the end of 6:00 to 12:00 and the start
// of 12:00 to 18:00.
// Functions rather than constants: the field tables they are written through are
// filled during static initialisation too, in no order against these.
MarkerFields dayShifts() {
  return timeRangeVideo({{1, "https://v/morning.mp4", "6:00", "12:00", "https://l/1"},
                                                  {2, "https://v/afternoon.mp4", "12:00", "18:00", "https://l/2"},
                                                  {3, "https://v/noon.mp4", "11:00", "13:00", "https://l/3"}});
}
MarkerFields nineToNoon() { return timeRangeVideo({{1, "https://v/one.mp4", "9:00", "12:00", "https://l/1"}}); }

struct SelectionCase {
  const char* name;
  MarkerFields row;
  LocalTime at;
  std::string url;   // what shows; empty for nothing
  std::string link;  // Link afterwards
  // Empty means the selection must succeed, in which case the URL is compared instead. Only the
  // start is compared, so a case can leave out the detail that follows "is not a time of day".
  std::string error = {};  // the start of the error when the selection fails
  int draw = 0;
  // A pointer to a culture that lives elsewhere, so what it refers to has to last as long as the
  // registered cases.
  const NumberCulture* culture = &NumberCulture::invariant();
  friend std::ostream& operator<<(std::ostream& os, const SelectionCase& c) { return os << c.name; }
};

class Selections : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selections, showTheVariantTheModeChoosesWithItsLink) {
  const SelectionCase& c = GetParam();
  Harness h(c.at, c.draw, *c.culture);
  const Result<std::string> url = h.selector.ManageRandomAndTimeRangeModes(c.row, "Poster (Metadata)");
  if (!c.error.empty()) {
    // The message after the macro is only evaluated when the check fails, which here means a URL
    // is present, so reading it is valid. The same holds for the error in the other branch.
    ASSERT_FALSE(url.ok()) << "showed " << *url;
    EXPECT_THAT(url.error(), StartsWith(c.error));
    EXPECT_EQ(h.lines.back(), url.error()) << "the failure goes to the debug log";
  } else {
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(*url, c.url);
  }
  // Checked after success and failure alike: a failed selection must leave the previous link in
  // place.
  EXPECT_EQ(h.selector.Link, c.link);
}

// A window holds a minute only if it lies strictly between both ends, counted in minutes since
// midnight. At 12:00, minute 720, the windows 360 to 720 and 720 to 1080 both miss and 660 to 780
// matches; at 11:30, minute 690, the first and third both match and the lowest k wins. 22:00 to
// 2:00 would need a minute above 1320 and below 120, so it matches nothing. Hours outside the day
// widen a window: -1:00 is -60, which lets in midnight, and 25:00 is 1500, which lets in 23:59.
// "9,5:00" is minute 570, before 9:45 at 585.
INSTANTIATE_TEST_SUITE_P(
    TimeRange, Selections,
    ::testing::Values(
        SelectionCase{"overlappingWindowsGoToTheLowestK", dayShifts(), {11, 30}, "https://v/morning.mp4", "https://l/1"},
        SelectionCase{"aSharedEndBelongsToNeitherWindow", dayShifts(), {12, 0}, "https://v/noon.mp4", "https://l/3"},
        SelectionCase{"aLaterWindow", dayShifts(), {12, 30}, "https://v/afternoon.mp4", "https://l/2"},
        SelectionCase{"theEndOfTheLastWindowShowsNothingAndKeepsTheLink", dayShifts(), {18, 0}, "", kPrevious},
        SelectionCase{"theStartMinuteIsOutside", nineToNoon(), {9, 0}, "", kPrevious},
        SelectionCase{"theMinuteAfterTheStartIsInside", nineToNoon(), {9, 1}, "https://v/one.mp4", "https://l/1"},
        SelectionCase{"theMinuteBeforeTheEndIsInside", nineToNoon(), {11, 59}, "https://v/one.mp4", "https://l/1"},
        SelectionCase{"theEndMinuteIsOutside", nineToNoon(), {12, 0}, "", kPrevious},
        SelectionCase{"aWindowAcrossMidnightNeverMatchesBeforeMidnight",
                      timeRangeVideo({{1, "https://v/night.mp4", "22:00", "2:00", "https://l/1"}}), {23, 0}, "", kPrevious},
        SelectionCase{"aWindowAcrossMidnightNeverMatchesAfterMidnight",
                      timeRangeVideo({{1, "https://v/night.mp4", "22:00", "2:00", "https://l/1"}}), {1, 0}, "", kPrevious},
        SelectionCase{"aWindowWithEqualEndsNeverMatches",
                      timeRangeVideo({{1, "https://v/one.mp4", "10:00", "10:00", "https://l/1"}}), {10, 0}, "", kPrevious},
        SelectionCase{"midnightIsOutsideAWindowStartingAtMidnight",
                      timeRangeVideo({{1, "https://v/one.mp4", "0:00", "1:00", "https://l/1"}}), {0, 0}, "", kPrevious},
        SelectionCase{"aNegativeStartHoldsMidnight",
                      timeRangeVideo({{1, "https://v/one.mp4", "-1:00", "1:00", "https://l/1"}}), {0, 0},
                      "https://v/one.mp4", "https://l/1"},
        SelectionCase{"theLastMinuteOfTheDayIsOutsideAnEndAt2359",
                      timeRangeVideo({{1, "https://v/one.mp4", "0:00", "23:59", "https://l/1"}}), {23, 59}, "", kPrevious},
        SelectionCase{"anEndPastTheDayHoldsItsLastMinute",
                      timeRangeVideo({{1, "https://v/one.mp4", "23:00", "25:00", "https://l/1"}}), {23, 59},
                      "https://v/one.mp4", "https://l/1"},
        SelectionCase{"aVariantWithoutURLIsNeverConsidered",
                      timeRangeVideo({{1, "", "0:00", "23:59", "https://l/1"}, {2, "https://v/two.mp4", "0:00", "23:59", "https://l/2"}}),
                      {10, 0}, "https://v/two.mp4", "https://l/2"},
        SelectionCase{"aVariantWithoutStartIsPassedOver",
                      timeRangeVideo({{1, "https://v/one.mp4", "", "23:59", "https://l/1"},
                                      {2, "https://v/two.mp4", "0:00", "23:59", "https://l/2"}}),
                      {10, 0}, "https://v/two.mp4", "https://l/2"},
        SelectionCase{"aVariantWithoutEndIsPassedOver",
                      timeRangeVideo({{1, "https://v/one.mp4", "0:00", "", "https://l/1"},
                                      {2, "https://v/two.mp4", "0:00", "23:59", "https://l/2"}}),
                      {10, 0}, "https://v/two.mp4", "https://l/2"},
        SelectionCase{"anEmptyLinkReplacesThePreviousOne",
                      timeRangeVideo({{1, "https://v/one.mp4", "9:00", "12:00", ""}}), {10, 0}, "https://v/one.mp4", ""},
        SelectionCase{"hoursWithAFractionUnderTheDeviceCulture",
                      timeRangeVideo({{1, "https://v/one.mp4", "9,5:00", "10:00", "https://l/1"}}), {9, 45},
                      "https://v/one.mp4", "https://l/1", "", 0, &kCommaDecimal},
        SelectionCase{"noVariantWithAURLShowsNothingAndKeepsTheLink",
                      timeRangeVideo({{1, "", "0:00", "23:59", "https://l/1"}}), {10, 0}, "", kPrevious},
        SelectionCase{"videoAlphaInAnyLetterCase",
                      row("VideoAlpha", Mode::TimeRange, {{1, "https://v/alpha.mp4", "9:00", "12:00", "https://l/1"}}),
                      {10, 0}, "https://v/alpha.mp4", "https://l/1"},
        SelectionCase{"videoAlphaWithASpaceCollectsNothing",
                      row("video alpha", Mode::TimeRange, {{1, "https://v/alpha.mp4", "9:00", "12:00", "https://l/1"}}),
                      {10, 0}, "", kPrevious},
        SelectionCase{"objectRowsTakeModelVariantsAndTheSharedLinks",
                      row("Object", Mode::TimeRange, {{2, "https://m/two.glb", "9:00", "12:00", "https://l/2"}},
                          {{"VideoURL1", "https://v/decoy.mp4"}, {"Video1StartTime", "0:00"}, {"Video1EndTime", "23:59"}}),
                      {10, 0}, "https://m/two.glb", "https://l/2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Variants are read in order of k and reading stops at the first match or the first bad time. A
// bad time therefore fails the selection even if a later variant would match, but goes unnoticed
// behind an earlier match. It is also unread where the variant lacks a URL or its other time is
// empty; three spaces do not count as empty and fail. The error names the variant's own k and
// column: with variant 1 unfilled, the bad time in variant 3 is reported as 3, not as the second
// one collected.
INSTANTIATE_TEST_SUITE_P(
    MalformedTimes, Selections,
    ::testing::Values(
        SelectionCase{"aStartWithoutColonBeforeTheMatchFails",
                      timeRangeVideo({{1, "https://v/one.mp4", "8", "12:00", "https://l/1"},
                                      {2, "https://v/two.mp4", "0:00", "23:59", "https://l/2"}}),
                      {10, 0}, "", kPrevious, "Wrong time in variant 1 (Video1StartTime): \"8\" is not a time of day"},
        SelectionCase{"anEndBeforeTheMatchFails",
                      timeRangeVideo({{1, "https://v/one.mp4", "9:00", "12:00 PM", "https://l/1"},
                                      {2, "https://v/two.mp4", "0:00", "23:59", "https://l/2"}}),
                      {10, 0}, "", kPrevious, "Wrong time in variant 1 (Video1EndTime): \"12:00 PM\" is not a time of day"},
        SelectionCase{"aBadTimeAfterANonMatchingWindowFailsNamingItsK",
                      timeRangeVideo({{1, "", "", "", ""},
                                      {2, "https://v/two.mp4", "6:00", "7:00", "https://l/2"},
                                      {3, "https://v/three.mp4", ":30", "23:59", "https://l/3"}}),
                      {10, 0}, "", kPrevious, "Wrong time in variant 3 (Video3StartTime): \":30\" is not a time of day"},
        SelectionCase{"aModelTimeNamesItsModelColumn",
                      row("object", Mode::TimeRange, {{2, "https://m/two.glb", "9:00", "   ", "https://l/2"}}), {10, 0},
                      "", kPrevious, "Wrong time in variant 2 (AssetBundle2EndTime): \"   \" is not a time of day"},
        SelectionCase{"aBadTimeAfterTheMatchIsNeverRead",
                      timeRangeVideo({{1, "https://v/one.mp4", "0:00", "23:59", "https://l/1"},
                                      {2, "https://v/two.mp4", "8", "9.30", "https://l/2"}}),
                      {10, 0}, "https://v/one.mp4", "https://l/1"},
        SelectionCase{"aBadTimeOfAVariantWithoutURLIsNeverRead",
                      timeRangeVideo({{1, "", "8", "12:00", "https://l/1"}, {2, "https://v/two.mp4", "0:00", "23:59", "https://l/2"}}),
                      {10, 0}, "https://v/two.mp4", "https://l/2"},
        SelectionCase{"aBadTimeBesideAnEmptyOneIsNeverRead",
                      timeRangeVideo({{1, "https://v/one.mp4", "8", "", "https://l/1"},
                                      {2, "https://v/two.mp4", "0:00", "23:59", "https://l/2"}}),
                      {10, 0}, "https://v/two.mp4", "https://l/2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The draw is a position among the filled variants, not a k: with 2, 5 and 7 filled, a draw of 2
// shows variant 7. With both flags or neither, variant 1 is taken directly, and its link is taken
// even when its URL is empty. That differs from a random row with no URL, which keeps the previous
// link. The decoy video URL shows that an object row reads its own URL columns in these modes too.
INSTANTIATE_TEST_SUITE_P(
    OtherModes, Selections,
    ::testing::Values(
        SelectionCase{"randomShowsTheDrawnPositionAmongFilledVariants",
                      row("video", Mode::Random, {{2, "https://v/two.mp4", "", "", "https://l/2"},
                                                  {5, "https://v/five.mp4", "", "", "https://l/5"},
                                                  {7, "https://v/seven.mp4", "", "", "https://l/7"}}),
                      {10, 0}, "https://v/seven.mp4", "https://l/7", "", 2},
        SelectionCase{"randomReadsNoTimes",
                      row("video", Mode::Random, {{1, "https://v/one.mp4", "8", "x", "https://l/1"}}), {10, 0},
                      "https://v/one.mp4", "https://l/1"},
        SelectionCase{"randomWithNoURLShowsNothingAndKeepsTheLink",
                      row("object", Mode::Random, {{1, "", "", "", "https://l/1"}}), {10, 0}, "", kPrevious},
        SelectionCase{"bothFlagsTakeVariantOneEvenWhenItIsEmpty",
                      row("video", Mode::Both, {{1, "", "", "", "https://l/1"}, {2, "https://v/two.mp4", "0:00", "23:59", "https://l/2"}}),
                      {10, 0}, "", "https://l/1"},
        SelectionCase{"neitherFlagTakesVariantOneAndReadsNoTime",
                      row("video", Mode::Neither, {{1, "https://v/one.mp4", "8", "8", "https://l/1"},
                                                   {2, "https://v/two.mp4", "0:00", "23:59", "https://l/2"}}),
                      {10, 0}, "https://v/one.mp4", "https://l/1"},
        SelectionCase{"neitherFlagOnAnObjectRowTakesModelOne",
                      row("OBJECT", Mode::Neither, {{1, "https://m/one.glb", "", "", "https://l/1"}},
                          {{"VideoURL1", "https://v/decoy.mp4"}}),
                      {10, 0}, "https://m/one.glb", "https://l/1"},
        SelectionCase{"anotherContentTypeSelectsNothingAndKeepsTheLink",
                      row("image", Mode::Neither, {{1, "https://v/one.mp4", "", "", "https://l/1"}}), {10, 0}, "", kPrevious}),
    [](const auto& info) { return std::string(info.param.name); });

struct LogCase {
  const char* name;
  MarkerFields row;
  LocalTime at;
  std::vector<std::string> lines;
  int draw = 0;
  friend std::ostream& operator<<(std::ostream& os, const LogCase& c) { return os << c.name; }
};

class SelectionLogs : public ::testing::TestWithParam<LogCase> {};

// The returned URL is ignored because the whole list is compared, so an extra, missing or
// reordered line fails as much as a changed character. Spaces count too.
TEST_P(SelectionLogs, writeEveryLineAsTheEditorsKnowIt) {
  const LogCase& c = GetParam();
  Harness h(c.at, c.draw);
  (void)h.selector.ManageRandomAndTimeRangeModes(c.row, "Poster (Metadata)");
  EXPECT_EQ(h.lines, c.lines);
}

// The start of the closing line, up to the content type, which is then written in the row's own
// letter case: "Object" stays "Object".
const std::string kGreen = "<color=green>Image Target: Poster (Metadata)   Metadata.Type: ";

// Times appear twice in a match line, first as written and then in minutes. The clock is not
// padded, so 10:05 reads 10:5, and 10 * 60 + 5 gives the 605 between 540 and 720. " 1:00" keeps
// its leading space in the text, hence the two spaces after "<", yet counts as 60. Without a match
// the Link line shows the previous link. A malformed time ends the log with the error, with no
// Link or closing line. An empty collection logs only the closing line, not even the hour, and
// taking variant 1 directly writes no Link line.
INSTANTIATE_TEST_SUITE_P(
    Lines, SelectionLogs,
    ::testing::Values(
        LogCase{"aMatch",
                timeRangeVideo({{1, "https://v/one.mp4", "9:00", "12:00", ""}}),
                {10, 5},
                {"DateTime.Now.Hour: 10", "9:00 > 10:5 < 12:00   or  540 > 605 < 720  Link: ", "Link:",
                 kGreen + "video    Selected URL: https://v/one.mp4</color>"}},
        LogCase{"aMatchAsWrittenAroundMidnight",
                row("Object", Mode::TimeRange, {{3, "https://m/three.glb", "-1:00", " 1:00", "https://l/3"}}),
                {0, 7},
                {"DateTime.Now.Hour: 0", "-1:00 > 0:7 <  1:00   or  -60 > 7 < 60  Link: https://l/3", "Link:https://l/3",
                 kGreen + "Object    Selected URL: https://m/three.glb</color>"}},
        LogCase{"noMatch",
                timeRangeVideo({{1, "https://v/one.mp4", "9:00", "12:00", "https://l/1"}}),
                {18, 0},
                {"DateTime.Now.Hour: 18", "Wrong Time Limits for URL: ", "Link:" + kPrevious,
                 kGreen + "video    Selected URL: </color>"}},
        LogCase{"aMalformedTimeEndsTheLines",
                timeRangeVideo({{1, "https://v/one.mp4", "8", "12:00", "https://l/1"}}),
                {10, 0},
                {"DateTime.Now.Hour: 10",
                 "Wrong time in variant 1 (Video1StartTime): \"8\" is not a time of day: it has no ':' between hours and "
                 "minutes"}},
        LogCase{"random",
                row("videoalpha", Mode::Random, {{4, "https://v/four.mp4", "", "", "https://l/4"}}),
                {10, 0},
                {"Link:https://l/4", kGreen + "videoalpha    Selected URL: https://v/four.mp4</color>"}},
        LogCase{"nothingCollected", timeRangeVideo({}), {10, 0}, {kGreen + "video    Selected URL: </color>"}},
        LogCase{"bothFlags",
                row("video", Mode::Both, {{1, "https://v/one.mp4", "", "", "https://l/1"}}),
                {10, 0},
                {kGreen + "video    Selected URL: https://v/one.mp4</color>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Variant 5 has neither times nor a link and is still collected: only the URL decides, and the
// empty cells are kept as they are.
TEST(URLList, holdsTheFilledVariantsOfTheLastRowInOrder) {
  Harness h({10, 0});
  const MarkerFields first = row("video", Mode::Random, {{2, "https://v/two.mp4", "1:00", "2:00", "https://l/2"},
                                                           {5, "https://v/five.mp4", "", "", ""},
                                                           {7, "https://v/seven.mp4", "3:00", "4:00", "https://l/7"}});
  (void)h.selector.GetList(first);
  EXPECT_THAT(h.selector.URLList, ElementsAre(URLRandomTimeRange{"https://v/two.mp4", "1:00", "2:00", "https://l/2"},
                                              URLRandomTimeRange{"https://v/five.mp4", "", "", ""},
                                              URLRandomTimeRange{"https://v/seven.mp4", "3:00", "4:00", "https://l/7"}));
  ASSERT_THAT(h.asked, ElementsAre(3)) << "the draw spans the collected variants, not k";

  // One variant after a row of three shows whether the list is cleared first. The "8" makes the
  // selection fail only after the list has been filled, so the new entry has to be there despite
  // the error.
  const MarkerFields failing = timeRangeVideo({{8, "https://v/eight.mp4", "8", "9:00", "https://l/8"}});
  EXPECT_FALSE(h.selector.GetList(failing).ok());
  EXPECT_THAT(h.selector.URLList, ElementsAre(URLRandomTimeRange{"https://v/eight.mp4", "8", "9:00", "https://l/8"}))
      << "refilled, not appended, and kept after a failure";
}

// The first call fills the list with one entry. The second takes variant 1 directly because both
// flags are set, so its different URL must not reach the list.
TEST(URLList, isLeftAloneWhenVariantOneIsTakenWithoutAList) {
  Harness h({10, 0});
  (void)h.selector.GetList(timeRangeVideo({{1, "https://v/one.mp4", "9:00", "12:00", ""}}));
  (void)h.selector.ManageRandomAndTimeRangeModes(row("video", Mode::Both, {{1, "https://v/other.mp4", "", "", ""}}), "x");
  EXPECT_THAT(h.selector.URLList, ElementsAre(URLRandomTimeRange{"https://v/one.mp4", "9:00", "12:00", ""}));
}

// The engine has a fixed seed, so repeated runs with the same library draw the same sequence. Each
// URL is paired with its link, which catches a link taken from a variant other than the one shown.
TEST(RandomMode, showsEachFilledVariantAboutAThirdOfTheTimeWithItsOwnLink) {
  std::mt19937 engine(20240517);
  std::vector<int> asked;
  VariantSelector selector([](const std::string&) {}, [] { return LocalTime{10, 0}; },
                           [&](int n) {
                             asked.push_back(n);
                             return std::uniform_int_distribution<int>(0, n - 1)(engine);
                           });
  const MarkerFields r = row("video", Mode::Random, {{2, "https://v/two.mp4", "", "", "https://l/2"},
                                                       {5, "https://v/five.mp4", "", "", "https://l/5"},
                                                       {7, "https://v/seven.mp4", "", "", "https://l/7"}});
  const std::map<std::string, std::string> linkOf = {
      {"https://v/two.mp4", "https://l/2"}, {"https://v/five.mp4", "https://l/5"}, {"https://v/seven.mp4", "https://l/7"}};
  std::map<std::string, int> shown;
  constexpr int kDraws = 3000;
  for (int i = 0; i < kDraws; ++i) {
    const Result<std::string> url = selector.ManageRandomAndTimeRangeModes(r, "Poster (Metadata)");
    ASSERT_TRUE(url.ok());
    // Has to come before the lookup below, since at() throws for a URL that is not in the map.
    ASSERT_EQ(linkOf.count(*url), 1u) << *url << " is not a filled variant";
    ASSERT_EQ(selector.Link, linkOf.at(*url));
    ++shown[*url];
  }
  for (const auto& [url, link] : linkOf) {
    // Of 3000 draws each variant expects 1000, and the bounds allow 840 to 1170. The standard
    // deviation is about 26, so an even draw stays well inside, while a variant that is favoured
    // or neglected by a fifth falls out.
    EXPECT_GE(shown[url], kDraws * 28 / 100) << url;
    EXPECT_LE(shown[url], kDraws * 39 / 100) << url;
  }
  EXPECT_THAT(asked, ::testing::Each(3));
}

// The map keeps its keys sorted, so the matcher can list them in order, and a key outside 0 to 2
// would fail it as an extra element. In 600 even draws the chance of missing a position is
// negligible, so no seed is needed. A range of one leaves 0 as the only answer.
TEST(RandomMode, theDeviceSourceDrawsEveryPositionAndNoOther) {
  const VariantSelector::RandomSource draw = VariantSelector::deviceRandomSource();
  std::map<int, int> drawn;
  for (int i = 0; i < 600; ++i) ++drawn[draw(3)];
  EXPECT_THAT(drawn, ElementsAre(::testing::Key(0), ::testing::Key(1), ::testing::Key(2)));
  EXPECT_EQ(draw(1), 0);
}

TEST(TimeRangeMode, readsTheClockOncePerSelection) {
  // A clock that turns the minute on every reading: the match line and the comparison
  // must still describe one moment.
  int readings = 0;
  std::vector<std::string> lines;
  // The first reading is 11:59, minute 719, just inside the window. A second would give minute 60
  // of hour 11, which is 720 and outside it, so a selection that read the clock again for the
  // comparison would show nothing.
  VariantSelector selector([&](const std::string& line) { lines.push_back(line); },
                           [&] { return LocalTime{11, 59 + readings++}; }, [](int) { return 0; });
  const Result<std::string> url =
      selector.GetList(timeRangeVideo({{1, "https://v/one.mp4", "9:00", "12:00", ""}}));
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(*url, "https://v/one.mp4");
  EXPECT_EQ(readings, 1);
  EXPECT_THAT(lines, ::testing::Contains("9:00 > 11:59 < 12:00   or  540 > 719 < 720  Link: "));
}

}  // namespace
}  // namespace qm::test
