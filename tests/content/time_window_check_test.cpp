/*
 * Checks the two functions that explain time windows to whoever fills in the spreadsheet:
 * checkTimeWindows lists the cells that keep a variant from showing, and whatShowsAt tells what
 * each time-range row shows at a given minute. Both get rows built in memory by row(), and results
 * carry sheet row numbers, in which the first record is row 2. The expected warnings are put
 * together from shared sentence endings, so a change of wording is made in one place. Both halves
 * rest on the same rules: variants are tried in order, both ends of a window are excluded, and a
 * malformed time stops the selection once it is reached.
 */
#include "content/TimeWindowCheck.h"

#include "Rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qm {
// This and the comparison below stand in namespace qm, beside TableWarning, because GoogleTest
// finds them through the namespace of their argument. Inside the test namespace they would not be
// found from its templates.
void PrintTo(const TableWarning& w, std::ostream* os) { *os << "{" << w.row << ", " << w.column << ", " << w.message << "}"; }
// The message is compared too, so a warning at the right cell with the wrong reason still fails.
bool operator==(const TableWarning& a, const TableWarning& b) {
  return a.row == b.row && a.column == b.column && a.message == b.message;
}
}  // namespace qm

namespace qm::test {
namespace {

using Record = SpreadsheetContentMetadata;

// Each variant gives its number, URL, start, end and link; the number decides which columns are
// filled, so gaps are possible. Further cells are set by column name through more, for columns
// that the variants of this type do not cover.
Record row(std::string type, Mode mode, const std::vector<VariantCells>& variants, const std::vector<Cell>& more = {}) {
  return rowOf<Record>(std::move(type), mode, variants, more);
}

// Applies when no earlier window can match: the selection then reaches the bad time at every
// minute of the day.
const std::string kAlwaysStops =
    "; every found event of this marker stops at this time, before any content of the row shows (its image and audio "
    "included)";
// Applies when an earlier window can match. With 6:00 to 12:00 in front, a scan at 9:00 is served
// before the bad time is read, while one at 15:00 runs into it.
const std::string kSometimesStops =
    "; a found event at a time that no earlier window holds stops at this time, before any content of the row shows "
    "(its image and audio included)";
const std::string kNoColon = " is not a time of day: it has no ':' between hours and minutes";
// The advice names -1:00 and not 0:00 because the start is excluded: a window from 0:00 would miss
// the minute of midnight itself.
const std::string kAcrossMidnight =
    " ends before it starts, so it never matches: a window cannot cross midnight; split it into one that ends at 24:00 "
    "and one that starts at -1:00";
// From 9:00 to 9:01 no whole minute lies between the ends. After 24:00 or before 0:00 there may be
// many, but the clock never shows them.
const std::string kNoMinute =
    " holds no minute of the day between its ends (both ends are excluded, and the clock reads 0:00 to 23:59), so it "
    "never matches";
// Reported once for the row, at its Random cell, whatever the times contain; even a malformed "8"
// gets no warning of its own there.
const std::string kRandomTimes =
    "the row picks a variant at random, so the start and end times of its variants play no part";

struct CheckCase {
  const char* name;
  std::vector<Record> records;
  // In the order of the rows and, within a row, of the variants. An empty list means that nothing
  // may be reported.
  std::vector<TableWarning> warnings;
  const NumberCulture* culture = &NumberCulture::invariant();
  friend std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.name; }
};

class TimeWindowWarnings : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TimeWindowWarnings, nameTheCellThatKeepsAVariantFromShowing) {
  const CheckCase& c = GetParam();
  // Compares the whole list, so a surplus warning or a different order fails as well as a lacking
  // one.
  EXPECT_EQ(checkTimeWindows(c.records, *c.culture), c.warnings);
}

// Under this culture 9,5:00 is 9:30 and sound, while 10.5:00 becomes the malformed one.
const NumberCulture kCommaDecimal{",", "."};

// An empty record yields no warning but still counts as a row, so the one after it is row 3. In
// equalEnds, 9:60 is 540 + 60 = 600 minutes, the same as 10:00. The narrowest windows hold one
// minute each, 9:01 and 23:59. A window from 22:00 to 2:00 can never match, so a bad time behind
// it always stops. A variant that lacks its URL or one of its times is passed over, so an "8" in
// its other cell is not reported as malformed.
INSTANTIATE_TEST_SUITE_P(
    Rows, TimeWindowWarnings,
    ::testing::Values(
        CheckCase{"soundWindows",
                  {row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "6:00", "12:00", ""},
                                                  {2, "https://v/2.mp4", "11:00", "13:00", ""},
                                                  {3, "https://v/3.mp4", "-1:00", "0:30", ""},
                                                  {4, "https://v/4.mp4", "0:00", "25:00", ""}})},
                  {}},
        CheckCase{"aStartWithoutColonInTheFirstWindowAlwaysStops",
                  {row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "8", "12:00", ""}})},
                  {{2, "Video1StartTime", "\"8\"" + kNoColon + kAlwaysStops}}},
        CheckCase{"aBadTimeAfterAWindowThatCanMatchStopsSometimes",
                  {row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "6:00", "12:00", ""},
                                                  {2, "https://v/2.mp4", "12:00", "18:00 h", ""}})},
                  {{2, "Video2EndTime",
                    "\"18:00 h\" is not a time of day: its minutes \"00 h\" are not a whole 32-bit number" + kSometimesStops}}},
        CheckCase{"aWindowThatNeverMatchesDoesNotShieldTheNextVariant",
                  {Record{}, row("object", Mode::TimeRange, {{1, "https://m/1.glb", "22:00", "2:00", ""},
                                                             {2, "https://m/2.glb", "9.30", "9,45", ""}})},
                  {{3, "AssetBundle1EndTime", "variant 1's window \"22:00\" to \"2:00\"" + kAcrossMidnight},
                   {3, "AssetBundle2StartTime", "\"9.30\"" + kNoColon + kAlwaysStops},
                   {3, "AssetBundle2EndTime", "\"9,45\"" + kNoColon + kAlwaysStops}}},
        CheckCase{"equalEnds",
                  {row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "10:00", "9:60", ""}})},
                  {{2, "Video1EndTime", "variant 1's window \"10:00\" to \"9:60\" ends when it starts, so it never matches"}}},
        CheckCase{"windowsWithNoWholeMinuteInside",
                  {row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "9:00", "9:01", ""},
                                                  {2, "https://v/2.mp4", "24:00", "26:00", ""},
                                                  {3, "https://v/3.mp4", "-2:00", "0:00", ""}})},
                  {{2, "Video1EndTime", "variant 1's window \"9:00\" to \"9:01\"" + kNoMinute},
                   {2, "Video2EndTime", "variant 2's window \"24:00\" to \"26:00\"" + kNoMinute},
                   {2, "Video3EndTime", "variant 3's window \"-2:00\" to \"0:00\"" + kNoMinute}}},
        CheckCase{"theNarrowestWindowThatMatches",
                  {row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "9:00", "9:02", ""},
                                                  {2, "https://v/2.mp4", "23:58", "24:00", ""}})},
                  {}},
        CheckCase{"timesWithoutAURL",
                  {row("video", Mode::TimeRange, {{1, "", "", "12:00", "https://l/1"},
                                                  {2, "", "8", "", ""},
                                                  {3, "https://v/3.mp4", "9:00", "12:00", ""}})},
                  {{2, "VideoURL1", "variant 1 has a time window but no URL, so it is left out and never shows"},
                   {2, "VideoURL2", "variant 2 has a time window but no URL, so it is left out and never shows"}}},
        CheckCase{"aURLWithoutItsTimes",
                  {row("videoalpha", Mode::TimeRange, {{1, "https://v/1.mp4", "", "", ""},
                                                       {2, "https://v/2.mp4", "", "8", ""},
                                                       {3, "https://v/3.mp4", "9:00", "", ""}})},
                  {{2, "Video1StartTime",
                    "variant 1 has no start or end time, so the time-range selection passes it over and it never shows"},
                   {2, "Video2StartTime",
                    "variant 2 has no start time, so the time-range selection passes it over and it never shows"},
                   {2, "Video3EndTime",
                    "variant 3 has no end time, so the time-range selection passes it over and it never shows"}}},
        CheckCase{"aCommaCultureReadsCommaHours",
                  {row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "9,5:00", "10:00", ""},
                                                  {2, "https://v/2.mp4", "10.5:00", "11:00", ""}})},
                  {{2, "Video2StartTime",
                    "\"10.5:00\" is not a time of day: its hours \"10.5\" are not a number" + kSometimesStops}},
                  &kCommaDecimal},
        CheckCase{"randomRowsWithTimes",
                  {row("video", Mode::Random, {{1, "https://v/1.mp4", "", "", ""}, {2, "https://v/2.mp4", "8", "", ""}}),
                   row("object", Mode::Random, {{1, "https://m/1.glb", "", "", ""}})},
                  {{2, "Random", kRandomTimes}}},
        CheckCase{"rowsThatNeverSelectByTimeAreNotChecked",
                  {row("video", Mode::Both, {{1, "https://v/1.mp4", "8", "8", ""}}),
                   row("video", Mode::Neither, {{1, "https://v/1.mp4", "8", "8", ""}}),
                   row("image", Mode::TimeRange, {{1, "https://v/1.mp4", "8", "8", ""}}),
                   row("video alpha", Mode::TimeRange, {{1, "https://v/1.mp4", "8", "8", ""}})},
                  {}},
        CheckCase{"modelTimesOnAVideoRowAreNotRead",
                  {row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "9:00", "12:00", ""}},
                       {{"AssetBundleURL2", "https://m/2.glb"}, {"AssetBundle2StartTime", "8"}, {"AssetBundle2EndTime", "8"}})},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShowsCase {
  const char* name;
  int hour, minute;
  ShownAtTime::Outcome outcome;
  // Zero when no variant shows; otherwise the number from the column names, not a position among
  // the filled variants.
  int variant;
  std::string url, link;
  friend std::ostream& operator<<(std::ostream& os, const ShowsCase& c) { return os << c.name; }
};

class WhatShowsAt : public ::testing::TestWithParam<ShowsCase> {};

// The first row picks at random and must be left out of the answer. In the second, variant 2 is
// empty and is skipped, variant 4 overlaps both 1 and 3, and variant 5 has an end that cannot be
// read, so it matters only when the others do not match.
std::vector<Record> shifts() {
  return {
    row("video", Mode::Random, {{1, "https://v/r.mp4", "", "", ""}}),
    row("video", Mode::TimeRange, {{1, "https://v/morning.mp4", "6:00", "12:00", "https://l/1"},
                                   {2, "", "", "", ""},
                                   {3, "https://v/afternoon.mp4", "12:00", "18:00", "https://l/3"},
                                   {4, "https://v/noon.mp4", "11:00", "13:00", "https://l/4"},
                                   {5, "https://v/late.mp4", "20:00", "8:00 pm", "https://l/5"}},
        {{"ImageTargetName", "Poster"}})};
}

TEST_P(WhatShowsAt, followsTheSelectionAtThatMinute) {
  const ShowsCase& c = GetParam();
  const std::vector<ShownAtTime> shown = whatShowsAt(shifts(), c.hour, c.minute);
  // Has to stop the test on a wrong count, because the next line takes the first element.
  ASSERT_EQ(shown.size(), 1u) << "only rows that pick by time";
  const ShownAtTime& s = shown[0];
  // The second record stands in sheet row 3: rows that are left out still count in the numbering.
  EXPECT_EQ(s.row, 3);
  EXPECT_EQ(s.ImageTargetName, "Poster");
  EXPECT_EQ(s.outcome, c.outcome);
  EXPECT_EQ(s.variant, c.variant);
  EXPECT_EQ(s.url, c.url);
  EXPECT_EQ(s.link, c.link);
  // Only a stop carries an error, and it names the variant and the column to correct. In the other
  // outcomes the text must be empty, even though the row holds the same bad time.
  if (c.outcome == ShownAtTime::Outcome::Stops)
    EXPECT_EQ(s.error, "Wrong time in variant 5 (Video5EndTime): \"8:00 pm\" is not a time of day: its minutes "
                       "\"00 pm\" are not a whole 32-bit number");
  else
    EXPECT_EQ(s.error, "");
}

// At 11:30 the windows of 1 and 4 both hold, and the lower number wins. At 12:00 variant 1 has
// ended and 3 has not begun, as both ends are excluded, so 4 shows. At 12:30 variants 3 and 4 hold
// and 3 wins. At 19:00 and at 5:00 nothing earlier matches, so variant 5 is reached. At 5:00 its
// start of 20:00 would already rule it out, yet its end is read and stops the selection.
INSTANTIATE_TEST_SUITE_P(
    Minutes, WhatShowsAt,
    ::testing::Values(
        ShowsCase{"overlapGoesToTheLowestK", 11, 30, ShownAtTime::Outcome::Variant, 1, "https://v/morning.mp4", "https://l/1"},
        ShowsCase{"aSharedEnd", 12, 0, ShownAtTime::Outcome::Variant, 4, "https://v/noon.mp4", "https://l/4"},
        ShowsCase{"afternoon", 12, 30, ShownAtTime::Outcome::Variant, 3, "https://v/afternoon.mp4", "https://l/3"},
        ShowsCase{"aBadTimeReachedStops", 19, 0, ShownAtTime::Outcome::Stops, 0, "", ""},
        ShowsCase{"beforeEveryWindowABadTimeIsReachedToo", 5, 0, ShownAtTime::Outcome::Stops, 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Midnight is minute 0, which is not later than a start of 0:00, so the first row shows nothing. A
// start of -1:00 is minute -60, and 0 lies between that and 360.
TEST(WhatShowsAtMidnight, showsNothingWithoutANegativeStart) {
  const std::vector<Record> records = {
      row("video", Mode::TimeRange, {{1, "https://v/1.mp4", "0:00", "6:00", "https://l/1"}}),
      row("object", Mode::TimeRange, {{2, "https://m/2.glb", "-1:00", "6:00", "https://l/2"}})};
  const std::vector<ShownAtTime> shown = whatShowsAt(records, 0, 0);
  // A row without a matching window still gets an entry, with the outcome Nothing, so both rows
  // are listed.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].outcome, ShownAtTime::Outcome::Nothing);
  EXPECT_EQ(shown[0].row, 2);
  EXPECT_EQ(shown[1].outcome, ShownAtTime::Outcome::Variant);
  // The row's single variant was filled in under number 2, and that number is reported rather than
  // 1.
  EXPECT_EQ(shown[1].variant, 2);
  EXPECT_EQ(shown[1].url, "https://m/2.glb");
  EXPECT_EQ(shown[1].link, "https://l/2");
}

}  // namespace
}  // namespace qm::test
