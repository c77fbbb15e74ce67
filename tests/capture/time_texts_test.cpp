// The moments in capture file names.
#include "capture/TimeTexts.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct TimeCase {
  // Becomes the last part of the test's name, where gtest takes only letters, digits and
  // underscores and no name twice.
  const char* name;
  CivilTime time;
  const char* a;
  // Month, day, year, a space and the 24-hour time: 14:07:09 on 15 June 2024 gives 06152024
  // 140709.
  const char* b;
};

class TimeTexts : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTexts, writeTheMomentAsTheirPatternsSay) {
  EXPECT_EQ(timeTextA(GetParam().time), GetParam().a);
  EXPECT_EQ(timeTextB(GetParam().time), GetParam().b);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TimeTexts,
    ::testing::Values(
        // A: day, minute (not the month), year, 12-hour hour, minute, second.
        TimeCase{"anAfternoonTakesTheMinuteWhereTheMonthWouldBe", {2024, 6, 15, 14, 7, 9}, "15072024020709",
                 "06152024 140709"},
        TimeCase{"midnightIsTwelveOnTheTwelveHourClock", {2024, 1, 5, 0, 30, 0}, "05302024123000",
                 "01052024 003000"},
        TimeCase{"noonIsTwelveToo", {2023, 12, 31, 12, 0, 59}, "31002023120059", "12312023 120059"},
        TimeCase{"aMorningHourHasItsLeadingZero", {2025, 11, 2, 9, 45, 3}, "02452025094503", "11022025 094503"}),
    [](const auto& info) { return std::string(info.param.name); });

// A has no mark for morning or evening: 10:07:09 and 22:07:09 both give 15072024100709. B writes
// the hours as 10 and 22.
TEST(TimeTextA, givesAMorningAndAnEveningAtTheSameClockTimeOneName) {
  EXPECT_EQ(timeTextA({2024, 6, 15, 10, 7, 9}), timeTextA({2024, 6, 15, 22, 7, 9}));
  EXPECT_NE(timeTextB({2024, 6, 15, 10, 7, 9}), timeTextB({2024, 6, 15, 22, 7, 9}));
}

// The month is nowhere in A, so March and September give 15072024100709 alike; the year is there
// and keeps 2024 and 2025 apart.
TEST(TimeTextA, givesTheSameDayOfTwoMonthsOneName) {
  EXPECT_EQ(timeTextA({2024, 3, 15, 10, 7, 9}), timeTextA({2024, 9, 15, 22, 7, 9}));
  EXPECT_NE(timeTextA({2024, 3, 15, 10, 7, 9}), timeTextA({2025, 3, 15, 10, 7, 9}));
}

}  // namespace
}  // namespace qm
