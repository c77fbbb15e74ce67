/*
 * Runs the text of single cells through three conversions that treat unreadable text in three
 * ways: an integer becomes 0, a flag becomes an empty optional, and a float becomes 0 or an error
 * depending on whether the cell has a point. Each conversion has its own case type, a suite that
 * makes the comparison and a table of cells. The culture reaches the float conversion alone, so
 * only those cases carry one, as a pointer to a constant defined above their table.
 */
#include "catalogue/CellConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace qm::test {
namespace {

struct IntegerCase {
  const char* name;
  std::string cell;
  std::int32_t value;
  friend std::ostream& operator<<(std::ostream& os, const IntegerCase& c) { return os << c.name; }
};

class IntegerCells : public ::testing::TestWithParam<IntegerCase> {};

// An unreadable cell gives 0, the same as a cell that holds 0, so the result alone cannot tell the
// two apart.
TEST_P(IntegerCells, readInTheInvariantFormatOrAsZero) {
  EXPECT_EQ(convertIntegerCell(GetParam().cell), GetParam().value) << '"' << GetParam().cell << '"';
}

// Commas may group digits in any way once a digit has come, so 1,0,0 is 100 but ,5 is 0. A
// fraction must be all zeros: 5.0 is 5, while 5.01 is not cut to 5 but becomes 0. The range is
// tested with the sign applied: 2147483648 is out of range, yet 2147483648- is the smallest value.
INSTANTIATE_TEST_SUITE_P(
    Cells, IntegerCells,
    ::testing::Values(IntegerCase{"plain", "5", 5}, IntegerCase{"whiteSpaceAround", " \t5\r ", 5},
                      IntegerCase{"leadingPlus", "+5", 5}, IntegerCase{"leadingMinus", "-5", -5},
                      IntegerCase{"trailingMinus", "5-", -5}, IntegerCase{"trailingSignAfterWhiteSpace", "5 -", -5},
                      IntegerCase{"twoSigns", "-5-", 0}, IntegerCase{"spaceAfterLeadingSign", "- 5", 0},
                      IntegerCase{"groupSeparators", "1,000,000", 1000000}, IntegerCase{"groupsOfAnySize", "1,0,0", 100},
                      IntegerCase{"groupSeparatorBeforeAnyDigit", ",5", 0}, IntegerCase{"groupSeparatorAtTheEnd", "5,", 5},
                      IntegerCase{"pointFollowedByZeros", "5.0", 5}, IntegerCase{"pointAtTheEnd", "5.", 5},
                      IntegerCase{"groupsAndZeroFraction", "1,000.00", 1000}, IntegerCase{"onlyAFraction", ".0", 0},
                      IntegerCase{"nonZeroFraction", "5.5", 0}, IntegerCase{"zeroThenNonZeroFraction", "5.01", 0},
                      IntegerCase{"groupAfterThePoint", "1.000,0", 0}, IntegerCase{"letters", "abc", 0},
                      IntegerCase{"exponent", "1e3", 0}, IntegerCase{"hex", "0x10", 0}, IntegerCase{"leadingZeros", "007", 7},
                      IntegerCase{"largest", "2147483647", 2147483647}, IntegerCase{"oneBeyondTheLargest", "2147483648", 0},
                      IntegerCase{"smallest", "-2147483648", std::numeric_limits<std::int32_t>::min()},
                      IntegerCase{"smallestWithTrailingSign", "2147483648-", std::numeric_limits<std::int32_t>::min()},
                      IntegerCase{"oneBeyondTheSmallest", "-2147483649", 0},
                      IntegerCase{"farBeyondTheRange", "99999999999999999999999", 0},
                      IntegerCase{"whiteSpaceOnly", "   ", 0}, IntegerCase{"signOnly", "-", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Needs static storage, because the cases below keep its address and are run after the table is
// built.
const NumberCulture kCommaDecimal{",", "."};

struct FloatCase {
  const char* name;
  std::string cell;
  const NumberCulture* culture;
  bool rejects;
  // Not looked at when rejects is true; those cases write 0.
  float value;
  friend std::ostream& operator<<(std::ostream& os, const FloatCase& c) { return os << c.name; }
};

class FloatCells : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatCells, readByTheirOwnRuleUnderTheCulture) {
  const FloatCase& p = GetParam();
  const Result<float> read = convertFloatCell(p.cell, *p.culture);
  // Stops on a mismatch, so the branch below is skipped only where a rejection was expected.
  ASSERT_EQ(!read.ok(), p.rejects) << '"' << p.cell << '"';
  if (read) {
    EXPECT_EQ(*read, p.value) << '"' << p.cell << '"';
    // -0.0 and 0.0 compare equal, so only the sign bit shows that the minus of a zero cell was
    // kept.
    EXPECT_EQ(std::signbit(*read), std::signbit(p.value));
  }
}

const NumberCulture* const kInvariant = &NumberCulture::invariant();

// The point decides the rule before the culture does. 1.5e3 has one and gives 0, since that rule
// knows no exponent, while 15e2 gives 1500. 0.25- is read, but 2- is rejected. 1,5 is 15 in the
// invariant culture, where the comma groups, and 1.5 where it is the decimal mark. Too large a
// number gives 0 with a point and is rejected without one, while 1e-50 falls to 0 without an
// error.
INSTANTIATE_TEST_SUITE_P(
    Cells, FloatCells,
    ::testing::Values(
        // With a '.': invariant everywhere, never rejecting.
        FloatCase{"pointOnEveryCulture", "1.5", kInvariant, false, 1.5f},
        FloatCase{"pointUnderACommaCulture", "1.5", &kCommaDecimal, false, 1.5f},
        FloatCase{"pointWithSignAndSpace", " -0.25 ", kInvariant, false, -0.25f},
        FloatCase{"pointWithTrailingSign", "0.25-", kInvariant, false, -0.25f},
        FloatCase{"pointWithGroups", "1,000.5", kInvariant, false, 1000.5f},
        FloatCase{"pointWithGroupsUnderACommaCulture", "1,000.5", &kCommaDecimal, false, 1000.5f},
        FloatCase{"pointAndExponentIsZero", "1.5e3", kInvariant, false, 0.0f},
        FloatCase{"twoPointsIsZero", "1.2.3", kInvariant, false, 0.0f},
        FloatCase{"lettersWithAPointAreZero", "abc.d", kInvariant, false, 0.0f},
        FloatCase{"pointAloneIsZero", ".", kInvariant, false, 0.0f},
        FloatCase{"fractionOnly", ".5", kInvariant, false, 0.5f},
        FloatCase{"tooLargeWithAPointIsZero", std::string(45, '9') + ".0", kInvariant, false, 0.0f},
        FloatCase{"longCellWithAPoint", "0.1" + std::string(100, '0'), kInvariant, false, 0.1f},
        FloatCase{"negativeZero", "-0.0", kInvariant, false, -0.0f},
        // Without a '.': the general conversion under the culture, rejecting what it cannot read.
        FloatCase{"wholeNumber", "2", kInvariant, false, 2.0f},
        FloatCase{"wholeNumberWithSpaceAndSign", "  -2 ", kInvariant, false, -2.0f},
        FloatCase{"exponent", "15e2", kInvariant, false, 1500.0f},
        FloatCase{"negativeExponent", "15E-1", kInvariant, false, 1.5f},
        FloatCase{"commaIsAGroupSeparatorInTheInvariantCulture", "1,5", kInvariant, false, 15.0f},
        FloatCase{"commaIsTheDecimalPointInACommaCulture", "1,5", &kCommaDecimal, false, 1.5f},
        FloatCase{"commaDecimalWithExponent", "1,5e2", &kCommaDecimal, false, 150.0f},
        FloatCase{"groupsAndExponentInvariant", "1,000e-3", kInvariant, false, 1.0f},
        FloatCase{"tooSmallIsZero", "1e-50", kInvariant, false, 0.0f},
        FloatCase{"letters", "abc", kInvariant, true, 0},
        FloatCase{"trailingSignIsNotGeneral", "2-", kInvariant, true, 0},
        FloatCase{"whiteSpaceOnly", "   ", kInvariant, true, 0},
        FloatCase{"exponentWithoutDigits", "1e", kInvariant, true, 0},
        FloatCase{"exponentOnly", "e5", kInvariant, true, 0},
        FloatCase{"groupBeforeAnyDigit", ",5", kInvariant, true, 0},
        FloatCase{"secondCommaAfterTheDecimalComma", "1,5,0", &kCommaDecimal, true, 0},
        FloatCase{"infinityIsNotANumberHere", "Infinity", kInvariant, true, 0},
        FloatCase{"nanIsNotANumberHere", "NaN", kInvariant, true, 0},
        FloatCase{"tooLarge", "1e39", kInvariant, true, 0},
        FloatCase{"tooLargeWithoutExponent", std::string(40, '9'), kInvariant, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The message has no subject, because a table's rejection puts the position and the quoted cell
// before it. 1e39 is well formed but above the largest float, about 3.4e38, and so has a message
// of its own.
TEST(FloatCells, sayWhyTheyReject) {
  EXPECT_EQ(convertFloatCell("abc", NumberCulture::invariant()).error(), "is not a number");
  EXPECT_EQ(convertFloatCell("1e39", NumberCulture::invariant()).error(), "is beyond the range of a float");
}

struct FlagCase {
  const char* name;
  std::string cell;
  // Empty for a cell that is neither word, which is not the same as false: 0 and no give nullopt.
  std::optional<bool> value;
  friend std::ostream& operator<<(std::ostream& os, const FlagCase& c) { return os << c.name; }
};

class FlagCells : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagCells, areTrueOrFalseInAnyLetterCaseAndNothingElse) {
  EXPECT_EQ(convertFlagCell(GetParam().cell), GetParam().value) << '"' << GetParam().cell << '"';
}

// White space is dropped at the ends only, so t rue is no flag, and the whole word must match, so
// tru and truex fail alike.
INSTANTIATE_TEST_SUITE_P(
    Cells, FlagCells,
    ::testing::Values(FlagCase{"upperTrue", "TRUE", true}, FlagCase{"lowerTrue", "true", true},
                      FlagCase{"mixedFalse", "False", false}, FlagCase{"oddCase", "fAlSe", false},
                      FlagCase{"whiteSpaceAround", " \ttrue\r\n", true}, FlagCase{"one", "1", std::nullopt},
                      FlagCase{"zero", "0", std::nullopt}, FlagCase{"yes", "yes", std::nullopt},
                      FlagCase{"no", "no", std::nullopt}, FlagCase{"prefix", "tru", std::nullopt},
                      FlagCase{"longer", "truex", std::nullopt}, FlagCase{"spaceInside", "t rue", std::nullopt},
                      FlagCase{"whiteSpaceOnly", "  ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
