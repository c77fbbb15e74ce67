/*
 * Feeds small comma-separated tables to ReadMarkerTable and checks either the records it gives or
 * the exact error it reports. Two parameterised suites carry most of the cases: Reading for texts
 * that are accepted and Rejecting for texts that are refused as a whole. Values are compared as
 * text through fieldText, which looks a field up by name in the record's own field list. Two
 * further tests cover the lettering of spreadsheet columns and a table with a column for every
 * field. Records are counted from 0 in the expectations, while error messages count rows from 1
 * with the header as row 1.
 */
#include "catalogue/MarkerTable.h"

#include <gtest/gtest.h>

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using Record = SpreadsheetContentMetadata;

// A field's value as text, so one table can expect numbers, flags and texts alike.
std::string fieldText(const Record& record, std::string_view name) {
  const Field<MarkerFields>* field = findField(Record::fields(), name);
  // A misspelt field name in a case gives this text, so the comparison fails with a readable
  // message instead of following a null pointer.
  if (!field) return "<no such field>";
  // The visitor is called with the field's own type. With if constexpr only the matching branch is
  // compiled for each type, which is needed because std::to_chars takes neither strings nor bools.
  return field->visit(record, [](const auto& value) -> std::string {
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, std::string>) {
      return value;
    } else if constexpr (std::is_same_v<T, bool>) {
      return value ? "true" : "false";
    } else {
      char text[32];
      // std::to_chars writes no terminating null, so the string is built from the start of the
      // buffer to the returned end. It ignores the locale and gives the shortest text that reads
      // back as the same value, so a float of 0.5 becomes "0.5" and 2 becomes "2". 32 characters
      // are ample for an int or a float in that form.
      return std::string(text, std::to_chars(text, text + sizeof(text), value).ptr);
    }
  });
}

// One expected value: the record's index from 0, the field's name, and the value in the form
// fieldText gives it, so a flag is "true" or "false" whatever its letter case in the table.
struct Expect {
  std::size_t record;
  const char* field;
  std::string value;
};

// With this culture "1,5" reads as 1.5, where the default takes the comma as a group separator and
// reads 15. A plain 0.25 still reads as 0.25.
const NumberCulture kCommaDecimal{",", "."};

struct ReadCase {
  const char* name;
  std::string text;
  std::size_t records;
  std::vector<Expect> fields;
  // Only the address is kept, so a culture used in a case has to outlive the tests, as the
  // constant above does. Most cases leave it at the invariant one.
  const NumberCulture* culture = &NumberCulture::invariant();
  // GoogleTest prints parameters with this operator; without it a failing case would be shown as
  // raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.name; }
};

class Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reading, fillsTheFieldsThatHaveAColumn) {
  const ReadCase& p = GetParam();
  const auto read = ReadMarkerTable(p.text, *p.culture);
  // Both ASSERTs guard the loop: the result may be read only when it is ok, and the record indexes
  // are valid only when the count is as expected.
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->size(), p.records);
  for (const Expect& e : p.fields) EXPECT_EQ(fieldText((*read)[e.record], e.field), e.value) << "record " << e.record << ", " << e.field;
}

// Header names bind by exact spelling, so "yes" under VIDEOLOOP is no error: that column fills no
// field. An empty line is no row, but a line of separators is a record of defaults. Integer cells
// that do not fit become 0 without an error: 5.0 gives 5, while 5.5, abc and 99999999999 give 0.
// Surrounding spaces, group commas and a trailing minus are accepted, so " 1,000 " gives 1000 and
// "7-" gives -7. Texts, in contrast, keep their spaces.
INSTANTIATE_TEST_SUITE_P(
    Tables, Reading,
    ::testing::Values(
        ReadCase{"headerAloneIsNoRecords", "Number,ImageTargetURL\n", 0, {}},
        ReadCase{"headerWithoutLineBreak", "Number", 0, {}},
        ReadCase{"oneRecordPerRowInOrder", "Number\n1\n2\n3", 3,
                 {{0, "Number", "1"}, {1, "Number", "2"}, {2, "Number", "3"}}},
        ReadCase{"columnsInTableOrder", "Number,ImageTargetURL,VideoLoop\n5,http://a/x.png,TRUE", 1,
                 {{0, "Number", "5"}, {0, "ImageTargetURL", "http://a/x.png"}, {0, "VideoLoop", "true"}}},
        ReadCase{"columnsInAnyOrderWithUnknownOnes",
                 "Notes,VideoLoop,ImageTargetURL,Extra,Number\nhi,TRUE,http://a/x.png,there,5", 1,
                 {{0, "Number", "5"}, {0, "ImageTargetURL", "http://a/x.png"}, {0, "VideoLoop", "true"}}},
        ReadCase{"otherLetterCaseFillsNothing", "number,imagetargeturl,VIDEOLOOP\n5,http://a/x.png,yes", 1,
                 {{0, "Number", "0"}, {0, "ImageTargetURL", ""}, {0, "VideoLoop", "false"}}},
        ReadCase{"lowerCaseThenExactNameIsAccepted", "number,Number\n1,2", 1, {{0, "Number", "2"}}},
        ReadCase{"fieldsWithoutAColumnKeepTheirDefaults", "Number\n5", 1,
                 {{0, "Version", "0"}, {0, "ImageScale", "0"}, {0, "ImageLookAt", "false"}, {0, "Link8", ""}}},
        ReadCase{"quotedEmptyCellsLeaveDefaults", "ImageTargetURL,Number,ImageScale,VideoLoop\n\"\",\"\",\"\",\"\"", 1,
                 {{0, "ImageTargetURL", ""}, {0, "Number", "0"}, {0, "ImageScale", "0"}, {0, "VideoLoop", "false"}}},
        ReadCase{"fullyQuotedExport",
                 "\"Number\",\"ImageTargetURL\",\"ImageScale\",\"VideoLoop\"\n\"3\",\"https://x/a.png\",\"0.5\",\"TRUE\"\n", 1,
                 {{0, "Number", "3"}, {0, "ImageTargetURL", "https://x/a.png"}, {0, "ImageScale", "0.5"},
                  {0, "VideoLoop", "true"}}},
        ReadCase{"textIsKeptExactlyAsRead", "ImageTargetName,ContentType\n  spaced  , Video", 1,
                 {{0, "ImageTargetName", "  spaced  "}, {0, "ContentType", " Video"}}},
        ReadCase{"quotesAndEscapesInTexts",
                 "ImageTargetName,Link1,Link2,Link3\n\"a \"\"b\"\"\",\"c \\\"d\\\"\",\"e\\nf\",\"g\nh\"", 1,
                 {{0, "ImageTargetName", "a \"b\""}, {0, "Link1", "c \"d\""}, {0, "Link2", "e\nf"}, {0, "Link3", "g\nh"}}},
        ReadCase{"backslashBeforeTheClosingQuoteSwallowsTheNextColumn", "ImageTargetName,ContentType\n\"a\\\",video\"", 1,
                 {{0, "ImageTargetName", "a\",video"}, {0, "ContentType", ""}}},
        ReadCase{"lineOfSeparatorsIsARecordOfDefaults", "Number,ImageScale,VideoLoop\n,,\n7,1.5,true", 2,
                 {{0, "Number", "0"}, {0, "ImageScale", "0"}, {0, "VideoLoop", "false"}, {1, "Number", "7"}}},
        ReadCase{"unquotedTrailingSeparatorLeavesTheLastFieldAtItsDefault", "Number,ImageTargetName,Version\n1,x,\n", 1,
                 {{0, "Number", "1"}, {0, "ImageTargetName", "x"}, {0, "Version", "0"}}},
        ReadCase{"shortRowsKeepDefaultsForMissingCells", "Number,Version,VideoLoop\n1", 1,
                 {{0, "Number", "1"}, {0, "Version", "0"}, {0, "VideoLoop", "false"}}},
        ReadCase{"cellsBeyondTheHeaderAreIgnored", "Number\n5,6,yes", 1, {{0, "Number", "5"}}},
        ReadCase{"crLfLineBreaks", "Number,Version\r\n1,2\r\n3,4\r\n", 2,
                 {{0, "Number", "1"}, {0, "Version", "2"}, {1, "Number", "3"}, {1, "Version", "4"}}},
        ReadCase{"emptyLinesAreNoRows", "\n\nNumber\n\n\n5\n\n", 1, {{0, "Number", "5"}}},
        ReadCase{"integerCells", "Number,Version\n5.0,5.5\nabc,99999999999\n\" 1,000 \",7-", 3,
                 {{0, "Number", "5"}, {0, "Version", "0"}, {1, "Number", "0"}, {1, "Version", "0"},
                  {2, "Number", "1000"}, {2, "Version", "-7"}}},
        ReadCase{"floatCells", "ImageScale,VideoScale,AssetScale,AudioVolume\n1.5,1.5e3,2,15e-1", 1,
                 {{0, "ImageScale", "1.5"}, {0, "VideoScale", "0"}, {0, "AssetScale", "2"}, {0, "AudioVolume", "1.5"}}},
        ReadCase{"commaIsAGroupSeparatorByDefault", "ImageScale,VideoScale\n\"1,5\",\"1,000.25\"", 1,
                 {{0, "ImageScale", "15"}, {0, "VideoScale", "1000.25"}}},
        ReadCase{"commaIsTheDecimalPointUnderACommaCulture", "ImageScale,VideoScale,AssetScale\n\"1,5\",0.25,\"-2,5e1\"", 1,
                 {{0, "ImageScale", "1.5"}, {0, "VideoScale", "0.25"}, {0, "AssetScale", "-25"}},
                 &kCommaDecimal},
        ReadCase{"flagCells", "ImageLookAt,VideoLookAt,AssetLookAt,VideoLoop\nTRUE,true,False,", 1,
                 {{0, "ImageLookAt", "true"}, {0, "VideoLookAt", "true"}, {0, "AssetLookAt", "false"},
                  {0, "VideoLoop", "false"}}},
        ReadCase{"flagWithWhiteSpace", "Random\n\" true \"", 1, {{0, "Random", "true"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A text that must be refused, with the whole message expected. The message is compared in full,
// so changing its wording in the reader means changing it here.
struct RejectCase {
  const char* name;
  std::string text;
  std::string error;
  const NumberCulture* culture = &NumberCulture::invariant();
  friend std::ostream& operator<<(std::ostream& os, const RejectCase& c) { return os << c.name; }
};

class Rejecting : public ::testing::TestWithParam<RejectCase> {};

// One bad cell refuses the whole table, even after good rows; no partial list of records is given.
TEST_P(Rejecting, givesNoRecordsAndSaysWhyAndWhere) {
  const RejectCase& p = GetParam();
  const auto read = ReadMarkerTable(p.text, *p.culture);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), p.error);
}

// Rows are counted as a sheet shows them: empty lines do not count and a quoted line break stays
// within its row, so "maybe" is in row 3 although it stands on the sixth line. With two bad cells
// in a row, the field that comes first in the record is reported, not the leftmost column: "y" in
// B before "x" in A. Header order matters too: "Number" followed by "number" is refused, while the
// reverse is accepted in Reading. A cell of 70 characters is quoted as its first 60 and three
// dots.
INSTANTIATE_TEST_SUITE_P(
    Tables, Rejecting,
    ::testing::Values(
        RejectCase{"emptyText", "", "the table has no rows: the text is empty or holds only line breaks"},
        RejectCase{"lineBreaksOnly", "\r\n\n\r\n", "the table has no rows: the text is empty or holds only line breaks"},
        RejectCase{"repeatedHeaderCell", "Number,Version,Number\n", "row 1, column C: header cell \"Number\" repeats column A"},
        RejectCase{"exactNameThenLowerCase", "Number,Version,number\n",
                   "row 1, column C: header cell \"number\" reads the same as column A (\"Number\") once letter case and "
                   "punctuation are dropped"},
        RejectCase{"sameNameWithOtherPunctuation", "Image URL,imageurl",
                   "row 1, column B: header cell \"imageurl\" reads the same as column A (\"Image URL\") once letter case "
                   "and punctuation are dropped"},
        RejectCase{"twoEmptyHeaderCells", "Number,,,Version\n1,2,3,4",
                   "row 1, column C: a second empty header cell (column B is the first)"},
        RejectCase{"twoQuotedEmptyHeaderCells", "\"\",\"\"", "row 1, column B: a second empty header cell (column A is the first)"},
        RejectCase{"flagOfOne", "Number,VideoLoop\n1,TRUE\n2,1",
                   "row 3, column VideoLoop (B): \"1\" is not a flag: write TRUE or FALSE"},
        RejectCase{"flagOfYes", "Random\nyes", "row 2, column Random (A): \"yes\" is not a flag: write TRUE or FALSE"},
        RejectCase{"floatOfLetters", "Number,ImageScale\n1,abc", "row 2, column ImageScale (B): \"abc\" is not a number"},
        RejectCase{"floatOfWhiteSpace", "ImageScale\n\" \"", "row 2, column ImageScale (A): \" \" is not a number"},
        RejectCase{"floatBeyondTheRange", "AssetScale\n1e39",
                   "row 2, column AssetScale (A): \"1e39\" is beyond the range of a float"},
        RejectCase{"secondDecimalCommaUnderACommaCulture", "ImageScale\n\"1,5,0\"",
                   "row 2, column ImageScale (A): \"1,5,0\" is not a number", &kCommaDecimal},
        RejectCase{"badCellAfterGoodRows", "Number,VideoLoop\n1,true\n2,false\n3,no",
                   "row 4, column VideoLoop (B): \"no\" is not a flag: write TRUE or FALSE"},
        RejectCase{"rowsCountedAsTheSheetDoesNotAsLines", "Number,VideoLoop\n\n\n\"1\nmore\",true\n2,maybe",
                   "row 3, column VideoLoop (B): \"maybe\" is not a flag: write TRUE or FALSE"},
        RejectCase{"firstBadFieldInRecordOrder", "VideoLoop,ImageScale\nx,y",
                   "row 2, column ImageScale (B): \"y\" is not a number"},
        RejectCase{"longCellIsCutInTheMessage", "ImageScale\n" + std::string(70, 'x'),
                   "row 2, column ImageScale (A): \"" + std::string(60, 'x') + "...\" is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// Indexes start at 0 and the letters have no zero digit, so Z is followed by AA. For 97, 97 / 26
// is 3 with 19 left over: the third letter C, then T, the letter with index 19. One and two
// letters cover 26 + 676 = 702 columns, so 701 is ZZ and 702 begins the three-letter names.
TEST(ReadMarkerTable, columnsAreNamedAsTheSpreadsheetNamesThem) {
  EXPECT_EQ(spreadsheetColumnName(0), "A");
  EXPECT_EQ(spreadsheetColumnName(25), "Z");
  EXPECT_EQ(spreadsheetColumnName(26), "AA");
  EXPECT_EQ(spreadsheetColumnName(27), "AB");
  EXPECT_EQ(spreadsheetColumnName(97), "CT");  // the last column of a full table
  EXPECT_EQ(spreadsheetColumnName(701), "ZZ");
  EXPECT_EQ(spreadsheetColumnName(702), "AAA");
}

// Builds the table from the field list itself, so a newly added field is covered without changing
// this test.
TEST(ReadMarkerTable, aFullTableFillsEveryFieldFromItsOwnColumn) {
  // Each field's column holds a value only that field can have, so a column bound to the
  // wrong field shows.
  std::string header, row;
  for (const auto& f : Record::fields()) {
    // The distance from the start of the list is the field's index. This works only because f is a
    // reference to the element in the list; a copy would have an unrelated address.
    const std::size_t i = static_cast<std::size_t>(&f - Record::fields().data());
    header += std::string(f.name) + ",";
    // For index 12 the cell is 1012, 12.5 or text12, depending on the kind. A half is exact in
    // binary, so the float comes back as the same text. A flag has only two values, so each one
    // gets TRUE, which differs from the default and shows a flag that was left unfilled.
    switch (f.kind()) {
      case FieldKind::Int: row += std::to_string(1000 + i); break;
      case FieldKind::Float: row += std::to_string(i) + ".5"; break;
      case FieldKind::Flag: row += "TRUE"; break;
      case FieldKind::Text: row += "text" + std::to_string(i); break;
    }
    // Header and row both end with a comma. That leaves at most one empty header cell, which the
    // reader accepts; only a second one is refused.
    row += ",";
  }
  const auto read = ReadMarkerTable(header + "\n" + row + "\n");
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->size(), 1u);
  for (const auto& f : Record::fields()) {
    const std::size_t i = static_cast<std::size_t>(&f - Record::fields().data());
    // Rebuilds the cell text from the same index, so this must change together with the switch
    // above. Flags differ in form: the table says TRUE and fieldText says "true".
    const std::string expected = f.kind() == FieldKind::Int     ? std::to_string(1000 + i)
                                 : f.kind() == FieldKind::Float ? std::to_string(i) + ".5"
                                 : f.kind() == FieldKind::Flag  ? "true"
                                                                : "text" + std::to_string(i);
    EXPECT_EQ(fieldText(read->front(), f.name), expected) << f.name;
  }
}

}  // namespace
}  // namespace qm::test
