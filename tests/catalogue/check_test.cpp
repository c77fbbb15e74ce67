/*
 * Feeds CSV texts to checkMarkerTable and pins what comes back: whether the table was accepted,
 * its records, its warnings and, for a rejected table, the error and the rejections. The bulk is a
 * list of accepted texts with the exact warnings each must give. Single tests follow rejection,
 * number culture and the column letter, and two read the JSON from toJson back with a parser.
 * Warnings are compared by the operator at the top, which leaves out their letter, so the letter
 * has checks of its own.
 */
#include "catalogue/CheckMarkerTable.h"
#include "catalogue/MarkerTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace qm {
// Printed in full when a table of warnings differs.
void PrintTo(const TableWarning& w, std::ostream* os) { *os << "{" << w.row << ", " << w.column << ", " << w.message << "}"; }
// Stands in qm and not in the unnamed test namespace, so that argument-dependent lookup finds it
// when gtest compares two vectors of warnings. PrintTo does not show the letter either.
bool operator==(const TableWarning& a, const TableWarning& b) {
  return a.row == b.row && a.column == b.column && a.message == b.message;
}
}  // namespace qm

namespace qm::test {
namespace {

// One accepted table and the warnings it must give. Rows are numbered from 1 with the header as
// row 1, so the first data row is row 2.
struct WarningCase {
  const char* name;
  std::string text;
  // Order matters, since vectors compare element by element; an empty list demands a table without
  // warnings. The column is the header cell's text, or a letter such as B for an empty header
  // cell, an open quote or an empty row.
  std::vector<TableWarning> warnings;
  // gtest prints a parameter through this operator. It keeps the output to the case's name;
  // without it gtest would fall back to dumping the bytes of the struct.
  friend std::ostream& operator<<(std::ostream& os, const WarningCase& c) { return os << c.name; }
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, nameEachProblemByRowAndColumn) {
  const TableCheck check = checkMarkerTable(GetParam().text);
  ASSERT_TRUE(check.accepted) << check.error;
  EXPECT_EQ(check.warnings, GetParam().warnings);
}

// Expected at the row and column letter where the quote opens, not where the damage shows. In the
// last case the quote before Poster is closed by the one before Other a line later, the rest lands
// in ImageTargetURL, and that cell's scheme warning comes before this one.
const std::string kQuoteLeftOpen =
    "the quote that opens this cell is not closed where the cell ends, so the cells after it shift into other "
    "columns (or the rest of the table becomes this one cell): close it, or write a quote inside a quoted cell as "
    "two quotes";

// Belongs to row 1, as the header is at fault. Among these cases it is expected only where some
// row holds a picture or video URL: the tables headed Notes,Number and Number,,Version have no
// ImageTargetURL column either, and their lists do not contain it.
const std::string kNoMarkerColumn =
    "no header cell is ImageTargetURL, so no row gets a target and nothing of the table ever shows";
// Starts with a space because it follows the quoted content type. The type is matched without
// regard to letter case but is not trimmed: Video is known, while a cell with a space before video
// gets this warning. A row with ImageURL or AudioURL is spared it.
const std::string kSelectsNothing =
    " selects nothing (use video, videoalpha or object) and the row has no ImageURL or AudioURL: it shows nothing";

// Follows the quoted cache name, which is all the text after the URL's last slash, query included.
// The four endings are looked for anywhere in it and in these spellings only: two.JPG?dl=1 and
// three.png.webp pass, y.Png does not, and w.gif?v=.jp falls one letter short.
const std::string kNotStored = " contains none of .png, .PNG, .jpg, .JPG: it is never stored and the marker gets no image target";

// Each list is complete, so a case also shows which warnings must stay away. Two URLs clash when
// they differ but share a cache name: m.png on host b clashes with m.png on host a, while the same
// s.mp3 address twice does not. Cells outside the cache take no part: ImageURL2 may repeat g.png,
// ImageURL10 may end in a slash, and m.jpeg, never stored as a marker picture, leaves the name
// free for ImageURL. Blank lines are not counted as rows, but a row of commas or empty quotes is.
INSTANTIATE_TEST_SUITE_P(
    Tables, Warnings,
    ::testing::Values(
        WarningCase{"cleanTable",
                    "Number,ImageTargetURL,ContentType,VideoURL1,UseTimeRange,Random,AssetBundleURL1\n"
                    "1,https://a/one.png,video,https://v/one.mp4,TRUE,FALSE,\n"
                    "2,https://a/two.JPG?dl=1,VIDEOALPHA,https://v/two.mp4,FALSE,TRUE,\n"
                    "3,https://a/three.png.webp,Object,,FALSE,FALSE,https://m/cube\n"
                    "4,https://a/four.png,,https://v/one.mp4,,\n",
                    {}},
        WarningCase{"headerCellSpelledLikeAField", "Number,imagetargeturl,Video URL 1\n1,x,y\n",
                    {{1, "imagetargeturl", "header cell \"imagetargeturl\" (column B) fills no field; did you mean \"ImageTargetURL\"?"},
                     {1, "Video URL 1", "header cell \"Video URL 1\" (column C) fills no field; did you mean \"VideoURL1\"?"}}},
        WarningCase{"headerCellNamingNothing", "Notes,Number\n",
                    {{1, "Notes", "header cell \"Notes\" (column A) fills no field, so the column is ignored"}}},
        WarningCase{"emptyHeaderCell", "Number,,Version\n",
                    {{1, "B", "the header cell of column B is empty, so the column fills no field"}}},
        WarningCase{"markerPictureNamesThatAreNotStored",
                    "ImageTargetURL\nhttps://a/x.jpeg\nhttps://a/y.Png\nhttps://a/z\nhttps://a/w.gif?v=.jp\n",
                    {{2, "ImageTargetURL", "the marker picture's cache name \"x.jpeg\"" + kNotStored},
                     {3, "ImageTargetURL", "the marker picture's cache name \"y.Png\"" + kNotStored},
                     {4, "ImageTargetURL", "the marker picture's cache name \"z\"" + kNotStored},
                     {5, "ImageTargetURL", "the marker picture's cache name \"w.gif?v=.jp\"" + kNotStored}}},
        WarningCase{"urlsEndingInASlash", "ImageTargetURL,ImageURL,ImageURL2,AssetBundleURL8\nhttps://a/,https://b/,https://c/,https://d/\n",
                    {{2, "ImageTargetURL",
                      "the marker picture URL ends in '/', so its cache name is empty: it is never cached and the marker "
                      "gets no image target"},
                     {2, "ImageURL", "the URL ends in '/', so its cache name is empty and it is never cached"},
                     {2, "AssetBundleURL8", "the URL ends in '/', so its cache name is empty and it is never cached"}}},
        WarningCase{"differentUrlsSharingACacheName",
                    "ImageTargetURL,AudioURL,VideoURL3\nhttps://a/m.png,https://a/s.mp3,\nhttps://b/m.png,https://a/s.mp3,\n"
                    ",,https://c/s.mp3\n",
                    {{3, "ImageTargetURL",
                      "\"https://b/m.png\" has the cache name \"m.png\" of \"https://a/m.png\" (row 2, ImageTargetURL): the "
                      "two share one cached file"},
                     {3, "ImageTargetURL",
                      "row 2 has the same marker picture (\"m.png\"): when it is found, the content of the last row with "
                      "that picture shows and the earlier rows' never does; give each row a picture of its own"},
                     {4, "ImageTargetURL",
                      "the row has no ImageTargetURL, so it never gets a target and its content never shows"},
                     {4, "VideoURL3",
                      "\"https://c/s.mp3\" has the cache name \"s.mp3\" of \"https://a/s.mp3\" (row 2, AudioURL): the two "
                      "share one cached file"}}},
        WarningCase{"longUrlsAreShownWhole",
                    "VideoURL1\nhttps://media.example.org/a/very/long/path/that/goes/on/and/on/clip.mp4\n"
                    "https://other.example.org/clip.mp4\n",
                    {{1, "ImageTargetURL", kNoMarkerColumn},
                     {3, "VideoURL1",
                      "\"https://other.example.org/clip.mp4\" has the cache name \"clip.mp4\" of "
                      "\"https://media.example.org/a/very/long/path/that/goes/on/and/on/clip.mp4\" (row 2, VideoURL1): "
                      "the two share one cached file"}}},
        WarningCase{"sharedNamesWithinOneRow", "ImageTargetURL,ImageURL\nhttps://a/m.png,https://b/m.png\n",
                    {{2, "ImageURL",
                      "\"https://b/m.png\" has the cache name \"m.png\" of \"https://a/m.png\" (row 2, ImageTargetURL): the "
                      "two share one cached file"}}},
        WarningCase{"galleryPicturesAreNotCachedSoNeverClash", "ImageURL,ImageURL2,ImageURL10\nhttps://a/g.png,https://b/g.png,https://c/\n",
                    {{1, "ImageTargetURL", kNoMarkerColumn}}},
        WarningCase{"pictureThatIsNeverStoredClashesWithNothing", "ImageTargetURL,ImageURL\nhttps://a/m.jpeg,https://b/m.jpeg\n",
                    {{2, "ImageTargetURL", "the marker picture's cache name \"m.jpeg\"" + kNotStored}}},
        WarningCase{"bothVariantFlagsSet", "Number,UseTimeRange,Random\n1,TRUE,TRUE\n2,TRUE,FALSE\n",
                    {{2, "UseTimeRange",
                      "UseTimeRange and Random are both set, which selects neither mode: variant 1 is always taken"}}},
        WarningCase{"contentTypesThatSelectNothing", "ContentType\nmodel\n video\nVideo\n\"\"\n",
                    {{2, "ContentType", "content type \"model\"" + kSelectsNothing},
                     {3, "ContentType", "content type \" video\"" + kSelectsNothing},
                     {4, "ContentType",
                      "a video row needs one of VideoURL1 to VideoURL8, and this one has none: it shows no video"},
                     {5, "A", "the row is empty: it gets no target and shows nothing; delete it or fill it in"}}},
        WarningCase{"rowsAreCountedAsTheSheetCountsThem", "\n\nContentType\n\n\"a\nb\"\n\nmovie\n",
                    {{2, "ContentType", "content type \"a\\nb\"" + kSelectsNothing},
                     {3, "ContentType", "content type \"movie\"" + kSelectsNothing}}},
        WarningCase{"pictureGalleryAndAudioRowsSelectNoVideoAndNeedNoWarning",
                    "ImageTargetURL,ContentType,ImageURL,ImageURL2,AudioURL\n"
                    "https://a/1.png,image,https://a/p.png,,\n"
                    "https://a/2.png,gallery,https://a/g1.png,https://a/g2.png,\n"
                    "https://a/3.png,,,,https://a/s.mp3\n",
                    {}},
        WarningCase{"videosOnARowWhoseTypeSelectsNoVideo",
                    "ImageTargetURL,ContentType,ImageURL,VideoURL1\nhttps://a/1.png,image,https://a/p.png,https://v/1.mp4\n",
                    {{2, "ContentType",
                      "content type \"image\" selects no video and no model (use video, videoalpha or object), so the "
                      "row's VideoURL and AssetBundleURL cells never show"}}},
        WarningCase{"videoAndObjectRowsWithoutAVariantUrl",
                    "ImageTargetURL,ContentType,VideoURL2,UseTimeRange\n"
                    "https://a/1.png,video,,\nhttps://a/2.png,object,,\nhttps://a/3.png,videoalpha,https://v/2.mp4,FALSE\n",
                    {{2, "ContentType",
                      "a video row needs one of VideoURL1 to VideoURL8, and this one has none: it shows no video"},
                     {3, "ContentType",
                      "an object row needs one of AssetBundleURL1 to AssetBundleURL8, and this one has none: it shows no "
                      "model"},
                     {4, "VideoURL1",
                      "VideoURL1 is empty and the row picks neither by time nor at random, so variant 1 is taken and no "
                      "video shows; set UseTimeRange or Random, or fill in VideoURL1"}}},
        WarningCase{"rowsWithContentButNoMarkerPicture",
                    "ImageTargetURL,ImageURL\n,https://a/p.png\nhttps://a/1.png,https://a/q.png\n",
                    {{2, "ImageTargetURL",
                      "the row has no ImageTargetURL, so it never gets a target and its content never shows"}}},
        WarningCase{"aTableWithoutAMarkerPictureColumn", "Number,ImageURL\n1,https://a/p.png\n",
                    {{1, "ImageTargetURL",
                      "no header cell is ImageTargetURL, so no row gets a target and nothing of the table ever shows"}}},
        WarningCase{"emptyRows", "ImageTargetURL,ImageURL\n,\nhttps://a/1.png,https://a/p.png\n\"\",\"\"\n",
                    {{2, "A", "the row is empty: it gets no target and shows nothing; delete it or fill it in"},
                     {4, "A", "the row is empty: it gets no target and shows nothing; delete it or fill it in"}}},
        WarningCase{"twoRowsWithOneMarkerPicture",
                    "ImageTargetURL,ImageURL\nhttps://a/m.png,https://a/p.png\nhttps://a/m.png,https://a/q.png\n"
                    "https://b/m.png,https://a/r.png\n",
                    {{3, "ImageTargetURL",
                      "row 2 has the same marker picture (\"m.png\"): when it is found, the content of the last row with "
                      "that picture shows and the earlier rows' never does; give each row a picture of its own"},
                     {4, "ImageTargetURL",
                      "\"https://b/m.png\" has the cache name \"m.png\" of \"https://a/m.png\" (row 2, ImageTargetURL): the "
                      "two share one cached file"},
                     {4, "ImageTargetURL",
                      "row 2 has the same marker picture (\"m.png\"): when it is found, the content of the last row with "
                      "that picture shows and the earlier rows' never does; give each row a picture of its own"}}},
        WarningCase{"urlsWithoutASchemeOrWithOneThatIsNotFetched",
                    "ImageTargetURL,ImageURL,ContentType,VideoURL1,Link1,Link2\n"
                    "www.a.org/m.png,ftp://a/p.png,video,file:///v.mp4,mailto:hi@a.org,javascript:go()\n",
                    {{2, "ImageTargetURL", "\"www.a.org/m.png\" has no scheme: write it whole, starting with https://"},
                     {2, "ImageURL", "\"ftp://a/p.png\" is a ftp: address; only http and https addresses are fetched"},
                     {2, "VideoURL1", "\"file:///v.mp4\" is a file: address; only http and https addresses are fetched"},
                     {2, "Link2", "\"javascript:go()\" is a javascript: address; only http, https and mailto links open"}}},
        WarningCase{"linksOnRowsThatNeverShowALinkButton",
                    "ImageTargetURL,ContentType,ImageURL,VideoURL1,AssetBundleURL1,Link1\n"
                    "https://a/1.png,image,https://a/p.png,,,https://l/1\n"
                    "https://a/2.png,video,,https://v/1.mp4,,https://l/2\n"
                    "https://a/3.png,video,https://a/q.png,https://v/2.mp4,,https://l/3\n"
                    "https://a/4.png,object,,,https://m/cube,https://l/4\n",
                    {{2, "Link1", "only video, videoalpha and object rows take a link, so this row's Link1 never opens"},
                     {3, "Link1",
                      "the link button shows only with a picture (ImageURL) or a model, and this video row has neither: "
                      "its links never open"}}},
        WarningCase{"audioVolumesOutsideZeroToAHundred",
                    "ImageTargetURL,AudioURL,AudioVolume\nhttps://a/1.png,https://a/s.mp3,150\n"
                    "https://a/2.png,https://a/t.mp3,-1\nhttps://a/3.png,https://a/u.mp3,0.5\n"
                    "https://a/4.png,https://a/w.mp3,100\n",
                    {{2, "AudioVolume",
                      "AudioVolume 150 is outside 0 to 100 (0 to 1 is a share of full volume, above 1 a percentage): the "
                      "track plays at full volume"},
                     {3, "AudioVolume",
                      "AudioVolume -1 is outside 0 to 100 (0 to 1 is a share of full volume, above 1 a percentage): the "
                      "track plays silent"}}},
        WarningCase{"aQuoteLeftOpenIsReportedWhereItOpens",
                    "Number,ImageTargetName,ImageTargetURL,ImageURL\n"
                    "1,\"Poster,https://a/1.png,https://a/p.png\n2,Other,https://a/2.png,https://a/q.png\n",
                    {{2, "B", kQuoteLeftOpen}}},
        WarningCase{"aQuoteClosedTooLateIsReportedWhereItOpens",
                    "Number,ImageTargetName,ImageTargetURL,ImageURL\n"
                    "1,\"Poster,https://a/1.png,https://a/p.png\n2,\"Other\",https://a/2.png,https://a/q.png\n",
                    {{2, "ImageTargetURL",
                      "\"Other,https://a/2.png,https://a/q.png\\n\" has no scheme: write it whole, starting with https://"},
                     {2, "B", kQuoteLeftOpen}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Notes is an unknown header cell that would draw a warning in an accepted table; once the flag
// yes rejects the table, that warning is dropped and no record is kept. A warning about an open
// quote does outlive a rejection, as a later test shows.
TEST(CheckMarkerTable, aRejectedTableCarriesItsErrorAndNothingElse) {
  const TableCheck check = checkMarkerTable("Notes,VideoLoop\nx,yes\n");
  EXPECT_FALSE(check.accepted);
  EXPECT_EQ(check.error, "row 2, column VideoLoop (B): \"yes\" is not a flag: write TRUE or FALSE");
  EXPECT_TRUE(check.records.empty());
  EXPECT_TRUE(check.warnings.empty());
}

TEST(CheckMarkerTable, readsUnderTheGivenCulture) {
  const NumberCulture commaDecimal{",", "."};
  // The cell is quoted so that its comma does not split it into two cells. The comma is the
  // decimal mark in this culture; read under the invariant one, the same cell would be 15.
  const TableCheck check = checkMarkerTable("ImageScale\n\"1,5\"\n", commaDecimal);
  ASSERT_TRUE(check.accepted) << check.error;
  EXPECT_EQ(check.records.at(0).ImageScale, 1.5f);
}

TEST(CheckMarkerTable, jsonHasEveryFieldOfEveryRecordByNameAndType) {
  // The type film selects nothing and the row has no picture or sound, which gives the one warning
  // read at the end of the test.
  const TableCheck check = checkMarkerTable(
      "Number,ImageTargetURL,ImageScale,VideoLoop,ContentType\n7,https://a/m.png,0.1,TRUE,film\n");
  // The plain json type of nlohmann sorts its keys and would hide the order in which toJson writes
  // them; ordered_json keeps it.
  const auto json = nlohmann::ordered_json::parse(toJson(check));

  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // An accepted table has no error or rejections key at all, rather than empty ones. The rejected
  // table at the end has both, between accepted and records.
  EXPECT_THAT(keys, ::testing::ElementsAre("accepted", "records", "warnings"));
  EXPECT_EQ(json["accepted"], true);

  ASSERT_EQ(json["records"].size(), 1u);
  const auto& record = json["records"][0];
  std::vector<std::string> fields;
  for (const auto& [key, value] : record.items()) fields.push_back(key);
  std::vector<std::string> expected;
  // The expected names come from the record type's own field list, so a field added there must
  // show up in the JSON at the same place without a change here.
  for (const auto& f : SpreadsheetContentMetadata::fields()) expected.emplace_back(f.name);
  EXPECT_EQ(fields, expected);

  // Equality alone would let 7.0 pass for 7, since nlohmann compares numbers of different kinds by
  // value.
  EXPECT_TRUE(record["Number"].is_number_integer());
  EXPECT_EQ(record["Number"], 7);
  EXPECT_EQ(record["ImageTargetURL"], "https://a/m.png");
  EXPECT_EQ(record["ImageTargetName"], "");
  EXPECT_TRUE(record["ImageScale"].is_number_float());
  EXPECT_EQ(record["ImageScale"].get<double>(), 0.1);  // the float's shortest form, not 0.10000000149...
  EXPECT_EQ(record["VideoLoop"], true);
  EXPECT_EQ(record["Random"], false);

  ASSERT_EQ(json["warnings"].size(), 1u);
  EXPECT_EQ(json["warnings"][0]["row"], 2);
  EXPECT_EQ(json["warnings"][0]["column"], "ContentType");
  EXPECT_EQ(json["warnings"][0]["message"], check.warnings[0].message);

  const auto rejected = nlohmann::ordered_json::parse(toJson(checkMarkerTable("")));
  keys.clear();
  for (const auto& [key, value] : rejected.items()) keys.push_back(key);
  EXPECT_THAT(keys, ::testing::ElementsAre("accepted", "error", "rejections", "records", "warnings"));
  EXPECT_EQ(rejected["accepted"], false);
  EXPECT_EQ(rejected["error"], "the table has no rows: the text is empty or holds only line breaks");
  EXPECT_TRUE(rejected["records"].empty());
}

TEST(CheckMarkerTable, jsonSurvivesCellsThatAreNotUtf8) {
  // The byte e9 before a line break is not valid UTF-8. By default nlohmann throws when it writes
  // or parses such a string, so toJson must turn the cell into valid text; what then stands for
  // the byte is left open here.
  const TableCheck check = checkMarkerTable("ImageTargetName\ncaf\xe9\n");
  ASSERT_TRUE(check.accepted);
  EXPECT_NO_THROW(nlohmann::json::parse(toJson(check, -1)));
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The list is exact and in row order, header first. Each data row adds one entry: yes in B, abc in
// C, no in B. The x in column D of row 4 is not listed, because D repeats the header of B and its
// cells are not judged.
TEST(CheckMarkerTable, listsEveryRejectionWithTheViewersOwnCauseFirst) {
  const std::string text = "Number,VideoLoop,ImageScale,VideoLoop\n1,yes,2,TRUE\n2,TRUE,abc,FALSE\n3,no,1,x\n";
  const TableCheck check = checkMarkerTable(text);
  ASSERT_FALSE(check.accepted);
  EXPECT_EQ(check.error, ReadMarkerTable(text).error());
  EXPECT_EQ(check.rejections,
            (std::vector<std::string>{"row 1, column D: header cell \"VideoLoop\" repeats column B",
                                      "row 2, column VideoLoop (B): \"yes\" is not a flag: write TRUE or FALSE",
                                      "row 3, column ImageScale (C): \"abc\" is not a number",
                                      "row 4, column VideoLoop (B): \"no\" is not a flag: write TRUE or FALSE"}));
}

TEST(CheckMarkerTable, aRejectedTableStillSaysWhereAQuoteWasLeftOpen) {
  // The viewer names the flag column the shifted cells landed in; the quote two cells
  // earlier is what the editor must mend.
  const TableCheck check =
      checkMarkerTable(
      "Number,ImageTargetName,ImageURL,VideoLoop\n1,\"Poster,https://a/p.png,TRUE\n2,\"Other,https://a/q.png,FALSE\n");
  ASSERT_FALSE(check.accepted);
  // Compared by its start only, as the rest quotes whatever text the shift put into column D.
  EXPECT_THAT(check.error, ::testing::StartsWith("row 2, column VideoLoop (D): "));
  // An assertion, because the lines below index into the list. One warning is expected although
  // two names start with a quote: the quote before Other closes the cell opened before Poster.
  ASSERT_EQ(check.warnings.size(), 1u);
  EXPECT_EQ(check.warnings[0].row, 2);
  EXPECT_EQ(check.warnings[0].letter, "B");
}

// Each warning has a letter beside its column text: Notes is B and ContentType is C, whether the
// header is known or not. The row of bare commas belongs to no single column, so both of its
// values are A, even though column A has the header Number.
TEST(CheckMarkerTable, warningsNameTheColumnLetter) {
  const TableCheck check = checkMarkerTable(
      "Number,Notes,ContentType,ImageTargetURL\n1,x,movie,https://a/m.png\n,,,\n");
  ASSERT_TRUE(check.accepted) << check.error;
  std::vector<std::pair<std::string, std::string>> columns;
  for (const TableWarning& w : check.warnings) columns.emplace_back(w.column, w.letter);
  EXPECT_EQ(columns, (std::vector<std::pair<std::string, std::string>>{{"Notes", "B"}, {"ContentType", "C"}, {"A", "A"}}));
}

struct NotATableCase {
  const char* name;
  std::string text;
  std::string why;
  friend std::ostream& operator<<(std::ostream& os, const NotATableCase& c) { return os << c.name; }
};

class NotATable : public ::testing::TestWithParam<NotATableCase> {};

// Contrast this with the table headed Notes,Number above, which is accepted with a warning: one
// header cell that names a field is enough to get past this rejection.
TEST_P(NotATable, isRejectedWithTheReason) {
  const TableCheck check = checkMarkerTable(GetParam().text);
  EXPECT_FALSE(check.accepted);
  EXPECT_EQ(check.error, "not a marker table: " + GetParam().why);
  EXPECT_TRUE(check.records.empty());
}

// A linear congruential generator with a fixed start, so the bytes are the same in each run and a
// failure can be repeated. They may include zero bytes and line breaks, which the string carries
// by its own length.
std::string randomBytes(std::size_t n) {
  std::string bytes(n, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte, since the low bits of such a generator repeat quickly: the lowest byte
    // alone has a period of at most 256.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The first line of the web page names no field either, yet its reason is a different one, so the
// test for HTML must come before the one for header fields. The random case is 204800 bytes long.
INSTANTIATE_TEST_SUITE_P(
    Files, NotATable,
    ::testing::Values(
        NotATableCase{"aSavedWebPage",
                      "<!DOCTYPE html>\n<html><head><title>Sheet</title></head>\n<body><p>Sign in</p></body></html>\n",
                      "the body is an HTML page, not CSV (is the sheet shared publicly?)"},
        NotATableCase{"randomBytes", randomBytes(200 * 1024), "its header names no field of a marker row"},
        NotATableCase{"aCsvOfSomethingElse", "Name,Price\nPen,2\nInk,5\n", "its header names no field of a marker row"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
