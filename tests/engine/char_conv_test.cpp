/*
 * Checks qm::fromChars and qm::toChars against the contract of the standard character conversions.
 * A table of texts drives the reading test, which compares the error code, the number of
 * characters consumed and the value; the other tests write numbers into a stack buffer, read
 * floats back, and try a buffer that is too short. Both functions return an end pointer with an
 * error code.
 */
#include "engine/CharConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

namespace {

struct ReadCase {
  const char* name;
  std::string_view text;
  std::chars_format format;
  // False means nothing was consumed; length and value then go unused.
  bool read;            // a number was read
  std::size_t length;   // characters read
  double value;         // when read and in range
  bool outOfRange;
};

class NumberText : public testing::TestWithParam<ReadCase> {};

TEST_P(NumberText, readsAsTheStandardConversionDoes) {
  const ReadCase& c = GetParam();
  // The -1 is a marker: when no number is read, the target must still hold it.
  double d = -1;
  const auto [end, ec] = qm::fromChars(c.text.data(), c.text.data() + c.text.size(), d, c.format);
  if (!c.read) {
    EXPECT_EQ(ec, std::errc::invalid_argument);
    EXPECT_EQ(end, c.text.data());
    EXPECT_EQ(d, -1);
    return;
  }
  // Reading stops at the first character that cannot extend the number, so "0x10" yields 0 with
  // length 1. An out-of-range number is still consumed whole: "1e999" gives length 5.
  EXPECT_EQ(static_cast<std::size_t>(end - c.text.data()), c.length);
  if (c.outOfRange) {
    EXPECT_EQ(ec, std::errc::result_out_of_range);
  } else {
    EXPECT_EQ(ec, std::errc());
    EXPECT_DOUBLE_EQ(d, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberText,
    testing::Values(ReadCase{"plain", "12.5", std::chars_format::general, true, 4, 12.5, false},
                    ReadCase{"negative", "-0.25", std::chars_format::general, true, 5, -0.25, false},
                    ReadCase{"exponent", "1.5e3", std::chars_format::general, true, 5, 1500, false},
                    ReadCase{"exponentNotReadWhenFixed", "1.5e3", std::chars_format::fixed, true, 3, 1.5, false},
                    ReadCase{"dangling exponent stops before it", "7e", std::chars_format::general, true, 1, 7, false},
                    ReadCase{"leadingPoint", ".5", std::chars_format::general, true, 2, 0.5, false},
                    ReadCase{"trailingText", "3px", std::chars_format::general, true, 1, 3, false},
                    ReadCase{"leadingPlusRefused", "+1", std::chars_format::general, false, 0, 0, false},
                    ReadCase{"leadingSpaceRefused", " 1", std::chars_format::general, false, 0, 0, false},
                    ReadCase{"hexRefused", "0x10", std::chars_format::general, true, 1, 0, false},
                    ReadCase{"empty", "", std::chars_format::general, false, 0, 0, false},
                    ReadCase{"pointAlone", ".", std::chars_format::general, false, 0, 0, false},
                    ReadCase{"overflow", "1e999", std::chars_format::general, true, 5, 0, true}),
    [](const auto& info) {
      // Test names may not contain spaces, so they become underscores.
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(NumberText, floatsAreWrittenInTheirShortestFormThatReadsBack) {
  // 16777216 is 2^24, where floats stop holding every whole number; 1/3 has no exact decimal form.
  // The comparison below is therefore exact, without a tolerance.
  for (const float f : {0.1f, 1.0f / 3.0f, 80.0f, -2.5e-7f, 16777216.0f}) {
    char text[32];
    const auto [end, ec] = qm::toChars(text, text + sizeof text, f);
    ASSERT_EQ(ec, std::errc());
    float back = 0;
    qm::fromChars(text, end, back);
    EXPECT_EQ(back, f) << std::string(text, end);
  }
  // A float widened to double before writing would come out as 0.10000000149011612, so both types
  // are checked.
  char text[32];
  EXPECT_EQ(std::string(text, qm::toChars(text, text + sizeof text, 0.1f).ptr), "0.1");
  EXPECT_EQ(std::string(text, qm::toChars(text, text + sizeof text, 0.1).ptr), "0.1");
}

TEST(NumberText, aBufferTooSmallIsReportedNotOverrun) {
  char text[2];
  EXPECT_EQ(qm::toChars(text, text + sizeof text, 0.123456f).ec, std::errc::value_too_large);
}

}  // namespace
