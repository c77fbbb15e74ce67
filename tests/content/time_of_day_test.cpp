/*
 * Feeds texts to parseTimeOfDay and checks that each gives the right number of minutes since
 * midnight or fails with an error that quotes the text. One table holds the texts, the culture to
 * read them in and the expected minutes, and a single parameterised test runs through it. The
 * table checks just the start of an error; a separate test fixes the full wording for each part
 * that can fail.
 */
#include "content/VariantSelection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>

namespace qm::test {
namespace {

// The decimal separator comes first, the group separator second, so this is the invariant culture
// with the two swapped.
const NumberCulture kCommaDecimal{",", "."};
const NumberCulture* const kInvariant = &NumberCulture::invariant();

struct TimeCase {
  const char* name;
  std::string text;
  std::optional<int> minutes;  // nullopt: the text is not a time
  const NumberCulture* culture = kInvariant;
  // GoogleTest prints a failing parameter through this operator, so the report shows the case's
  // name.
  friend std::ostream& operator<<(std::ostream& os, const TimeCase& c) { return os << c.name; }
};

class TimesOfDay : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimesOfDay, readAsMinutesSinceMidnightOrFailNamingTheText) {
  const TimeCase& c = GetParam();
  const Result<int> read = parseTimeOfDay(c.text, *c.culture);
  // Asks whether a value is expected, not whether it is non-zero: midnight expects 0 and still
  // belongs in this branch.
  if (c.minutes) {
    // Has to stop the test on failure, because the next line reads the value, which a failed
    // result does not have.
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, *c.minutes);
  } else {
    ASSERT_FALSE(read.ok()) << "read as " << *read;
    EXPECT_THAT(read.error(), ::testing::StartsWith("\"" + c.text + "\" is not a time of day"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TimesOfDay,
    ::testing::Values(
        TimeCase{"morning", "9:30", 570}, TimeCase{"evening", "21:05", 1265}, TimeCase{"midnight", "0:00", 0},
        TimeCase{"leadingZeros", "09:05", 545},
        // Nothing limits either part.
        TimeCase{"minutesBeyondAnHour", "0:90", 90}, TimeCase{"hoursBeyondADay", "25:00", 1500},
        TimeCase{"negativeHours", "-1:00", -60},
        // Each part carries its own sign: the minutes are added to negative hours.
        TimeCase{"negativeHoursPositiveMinutes", "-1:30", -30}, TimeCase{"negativeMinutes", "1:-30", 30},
        TimeCase{"plusSigns", "+9:+30", 570}, TimeCase{"spacesAroundBothParts", " 9 : 30 ", 570},
        TimeCase{"tabsAndReturns", "\t9:30\r", 570},
        TimeCase{"furtherPartsIgnored", "9:30:15", 570}, TimeCase{"furtherPartsNeverRead", "9:30:xx", 570},
        // The hours may carry a fraction, in the culture's decimal separator.
        TimeCase{"fractionalHours", "9.5:00", 570}, TimeCase{"fractionalHoursUnderACommaCulture", "9,5:00", 570, &kCommaDecimal},
        TimeCase{"commaIsNoDecimalSeparatorInTheInvariantCulture", "9,5:00", std::nullopt},
        TimeCase{"groupSeparatorIsNotAccepted", "9.5:00", std::nullopt, &kCommaDecimal},
        TimeCase{"thousandsAreNotAccepted", "1,000:00", std::nullopt},
        TimeCase{"fractionOnly", ".5:00", 30}, TimeCase{"pointWithoutFraction", "5.:10", 310},
        // Rounded to the millisecond before minutes are cut: 59999.76 ms is a minute.
        TimeCase{"roundedToTheMillisecondFirst", "0.0166666:00", 1},
        TimeCase{"negativeRoundedAwayFromZero", "-0.0166666:00", -1},
        TimeCase{"minutesCutTowardZeroWhenPositive", "0.03:00", 1},
        TimeCase{"minutesCutTowardZeroWhenNegative", "-0.03:00", -1},
        TimeCase{"lessThanAMinuteOfHours", "0.01:00", 0},
        TimeCase{"largestMinutes", "0:2147483647", INT_MAX}, TimeCase{"smallestMinutes", "0:-2147483648", INT_MIN},
        TimeCase{"largeHoursStillInRange", "35791394:07", 2147483647},
        // Failures.
        TimeCase{"noColon", "9", std::nullopt}, TimeCase{"pointInsteadOfColon", "9.30", std::nullopt},
        TimeCase{"emptyHours", ":30", std::nullopt}, TimeCase{"emptyMinutes", "9:", std::nullopt},
        TimeCase{"twelveHourClock", "9:30 PM", std::nullopt}, TimeCase{"spacesOnly", "   ", std::nullopt},
        TimeCase{"spacesAroundAColonOnly", " : ", std::nullopt}, TimeCase{"empty", "", std::nullopt},
        TimeCase{"letters", "ab:cd", std::nullopt}, TimeCase{"fractionalMinutes", "9:30.5", std::nullopt},
        TimeCase{"exponentHours", "1e1:00", std::nullopt}, TimeCase{"spaceAfterSign", "- 9:00", std::nullopt},
        TimeCase{"signOnly", "-:00", std::nullopt}, TimeCase{"twoPoints", "1.2.3:00", std::nullopt},
        TimeCase{"minutesBeyond32Bits", "0:2147483648", std::nullopt},
        TimeCase{"sumBeyond32Bits", "1:2147483647", std::nullopt},
        TimeCase{"hoursBeyond32BitsOfMinutes", "99999999999:00", std::nullopt},
        TimeCase{"hoursBeyondAnyDuration", "1" + std::string(400, '0') + ":00", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The messages quote the failing part as well as the whole text. For ":30" that part is empty and
// appears as a pair of quotes, and for "9:30 PM" it is everything after the colon, since the
// minutes are not cut off at the space.
TEST(TimeOfDayErrors, sayWhichPartFailed) {
  EXPECT_EQ(parseTimeOfDay("8", NumberCulture::invariant()).error(),
            "\"8\" is not a time of day: it has no ':' between hours and minutes");
  EXPECT_EQ(parseTimeOfDay(":30", NumberCulture::invariant()).error(),
            "\":30\" is not a time of day: its hours \"\" are not a number");
  EXPECT_EQ(parseTimeOfDay("9:30 PM", NumberCulture::invariant()).error(),
            "\"9:30 PM\" is not a time of day: its minutes \"30 PM\" are not a whole 32-bit number");
}

}  // namespace
}  // namespace qm::test
