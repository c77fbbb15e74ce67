/*
 * Checks how TableSplitter cuts text into rows and cells, in three ways. Short texts with
 * hand-written results state the rules of the format, random texts are compared with a plain model
 * of the same rules, and a last test holds on to cells while later rows are read. A change to the
 * format has to be made in both the splitter and splitByTheRules, or the random comparison fails.
 */
#include "catalogue/TableSplitter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <ostream>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows split(std::string_view text) {
  TableSplitter splitter(text);
  Rows rows;
  while (splitter.nextRow()) rows.emplace_back(splitter.cells().begin(), splitter.cells().end());
  return rows;
}

struct SplitCase {
  const char* name;
  std::string text;
  Rows rows;
  friend std::ostream& operator<<(std::ostream& os, const SplitCase& c) { return os << c.name; }
};

class Splitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, yieldsTheRowsAndCellsOfTheTableFormat) { EXPECT_EQ(split(GetParam().text), GetParam().rows); }

// A comma ends a cell, and an empty unquoted cell at the end of a line is dropped, so , gives one
// empty cell and ,, gives two. A closing quote ends its cell at once and takes one following comma
// with it. In doubledBackslashStillEscapesTheQuote the first backslash stays as text because
// another backslash follows; the second one meets the quote and yields a plain quote, so the cell
// runs on to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Rules, Splitting,
    ::testing::Values(
        SplitCase{"emptyText", "", {}},
        SplitCase{"lineBreaksOnly", "\r\n\n\r", {}},
        SplitCase{"plainCells", "a,b,c\nd,e,f\n", {{"a", "b", "c"}, {"d", "e", "f"}}},
        SplitCase{"lastRowWithoutLineBreak", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        SplitCase{"crLfEndsOneRow", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        SplitCase{"loneCrEndsARow", "a\rb", {{"a"}, {"b"}}},
        SplitCase{"emptyLinesYieldNothing", "\n\na\n\n\nb\n\n", {{"a"}, {"b"}}},
        SplitCase{"emptyCellsBetweenSeparatorsAreKept", "a,,b", {{"a", "", "b"}}},
        SplitCase{"unquotedTrailingSeparatorDropsTheLastCell", "a,b,\n", {{"a", "b"}}},
        SplitCase{"lineOfSeparatorsIsARowOfEmptyCells", ",,\n", {{"", ""}}},
        SplitCase{"singleSeparatorIsOneEmptyCell", ",", {{""}}},
        SplitCase{"noWhiteSpaceIsTrimmed", " a , b \n", {{" a ", " b "}}},
        SplitCase{"fullyQuotedLineYieldsExactlyItsCells", "\"a\",\"\",\"c\"\n", {{"a", "", "c"}}},
        SplitCase{"quotedEmptyCellAtTheEndIsKept", "\"a\",\"\"\n", {{"a", ""}}},
        SplitCase{"quotedCellFollowedBySeparatorAndEndOfLine", "\"a\",\nb", {{"a"}, {"b"}}},
        SplitCase{"doubledQuoteIsOneQuote", "\"say \"\"hi\"\"\"", {{"say \"hi\""}}},
        SplitCase{"backslashQuoteIsOneQuote", "\"say \\\"hi\\\"\"", {{"say \"hi\""}}},
        SplitCase{"backslashNIsALineFeed", "\"a\\nb\"", {{"a\nb"}}},
        SplitCase{"otherBackslashesStay", "\"a\\bc\",d", {{"a\\bc", "d"}}},
        SplitCase{"doubledBackslashStillEscapesTheQuote", "\"a\\\\\",b", {{"a\\\",b"}}},
        SplitCase{"backslashOutsideQuotesIsPlain", "a\\n,b\\\"", {{"a\\n", "b\\"}}},
        SplitCase{"rawLineBreaksStayInsideQuotes", "\"a\nb\r\nc\",d\n", {{"a\nb\r\nc", "d"}}},
        SplitCase{"separatorInsideQuotesIsText", "\"a,b\",c", {{"a,b", "c"}}},
        SplitCase{"backslashBeforeTheClosingQuoteRunsOn", "\"a\\\",b\",c\n", {{"a\",b", "c"}}},
        SplitCase{"textBeforeAQuoteStaysInTheCell", "ab\"c,d\"e", {{"abc,d", "e"}}},
        SplitCase{"textAfterAClosingQuoteStartsANewCell", "\"a\"b,c", {{"a", "b", "c"}}},
        SplitCase{"quoteLeftOpenKeepsTheRestOfTheText", "a,\"b\nc", {{"a", "b\nc"}}},
        SplitCase{"quoteOpenedAtTheEndAddsNothing", "a,\"", {{"a"}}},
        SplitCase{"escapeAsTheLastCharacters", "\"a\"\"", {{"a\""}}},
        SplitCase{"onlyAnEscapedQuote", "\"\"\"\"", {{"\""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The splitter jumps between the bytes that matter in 64-byte blocks; this model walks
// the text one character at a time, exactly as the format describes it.
Rows splitByTheRules(std::string_view text) {
  Rows rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // At the last character next is a zero byte, which matches no escape and no comma, so that
    // character is read on its own.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (!quoted) {
      if (c == '\r' || c == '\n') {
        // An empty cell is dropped here, which is why an empty line gives no row and a line of a,
        // gives one cell.
        if (!cell.empty()) row.push_back(std::move(cell));
        cell.clear();
        if (!row.empty()) rows.push_back(std::move(row));
        row.clear();
      } else if (c == ',') {
        row.push_back(std::move(cell));
        cell.clear();
      } else if (c == '"') {
        quoted = true;
      } else {
        cell += c;
      }
    } else if ((c == '\\' || c == '"') && next == '"') {
      // Escapes are tested before the closing quote, or the first of two quotes would end the
      // cell.
      cell += '"';
      ++i;
    } else if (c == '\\' && next == 'n') {
      cell += '\n';
      ++i;
    } else if (c == '"') {
      // Stored even when empty, so a quoted empty cell is kept where an unquoted one at the end of
      // a line is not.
      row.push_back(std::move(cell));
      cell.clear();
      quoted = false;
      // The comma belongs to the cell just closed. Left in place it would add an empty cell,
      // turning "a",b into three cells.
      if (next == ',') ++i;
    } else {
      cell += c;
    }
  }
  // The end of the text works like a line break, even inside an open quote.
  if (!cell.empty()) row.push_back(std::move(cell));
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

struct RandomCase {
  const char* name;
  unsigned seed;
  std::size_t length;
  const char* alphabet;  // mostly the bytes that matter, so every rule meets every other
  friend std::ostream& operator<<(std::ostream& os, const RandomCase& c) { return os << c.name; }
};

class RandomTables : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomTables, splitLikeTheCharacterByCharacterRules) {
  const RandomCase& p = GetParam();
  // mt19937 gives the same numbers with any standard library, and taking them with % instead of a
  // distribution keeps the texts the same too, so a failing round can be repeated.
  std::mt19937 random(p.seed);
  const std::string_view alphabet = p.alphabet;
  for (int round = 0; round < 200; ++round) {
    // Lengths around and across block boundaries, and the odd tail.
    const std::size_t length = p.length + random() % 130;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    ASSERT_EQ(split(text), splitByTheRules(text)) << "text: " << text;
  }
}

// Lengths run from the given one to 129 more, so sparseSpecials covers 60 to 189 and crosses the
// block edges at 64 and 128. A character repeated in an alphabet is drawn more often: commas are
// three in five for wideRowsOfPlainCells, which has no line break and so makes a single row.
INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomTables,
    ::testing::Values(RandomCase{"denseSpecials", 1, 0, ",\"\\n\r\nab"},
                      RandomCase{"sparseSpecials", 2, 60, "abcdefghijklmnopqrstuvwxyz0123456789,\n\""},
                      RandomCase{"mostlyQuoted", 3, 100, "\"\"\"\\\\,x\n"},
                      RandomCase{"longCells", 4, 500, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\""},
                      RandomCase{"wideRowsOfPlainCells", 5, 1500, ",,,ab"},
                      RandomCase{"wideRowsOfQuotedCells", 6, 1500, "\",\",\"a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableSplitter, cellsStayValidAfterLaterRowsAreRead) {
  // Escaped cells live in the splitter, not in the caller's row: reading on must not move them.
  std::string text;
  // The doubled quote means the first cell of each row differs from its source text and has to be
  // stored unescaped, while the second can be taken as it stands, so both kinds are held to the
  // end.
  for (int i = 0; i < 500; ++i) text += "\"c\"\"" + std::to_string(i) + "\",plain" + std::to_string(i) + "\n";
  TableSplitter splitter(text);
  std::vector<std::string_view> kept;
  while (splitter.nextRow()) kept.insert(kept.end(), splitter.cells().begin(), splitter.cells().end());
  ASSERT_EQ(kept.size(), 1000u);
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(kept[2 * i], "c\"" + std::to_string(i));
    EXPECT_EQ(kept[2 * i + 1], "plain" + std::to_string(i));
  }
}

}  // namespace
}  // namespace qm::test
