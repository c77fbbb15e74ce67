#include "catalogue/CheckMarkerTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace qm {
// Printed in full when a table of warnings differs.
void PrintTo(const TableWarning& w, std::ostream* os) { *os << "{" << w.row << ", " << w.column << ", " << w.message << "}"; }
bool operator==(const TableWarning& a, const TableWarning& b) {
  return a.row == b.row && a.column == b.column && a.message == b.message;
}
}  // namespace qm

namespace qm::test {
namespace {

struct WarningCase {
  const char* name;
  std::string text;
  std::vector<TableWarning> warnings;
  friend std::ostream& operator<<(std::ostream& os, const WarningCase& c) { return os << c.name; }
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, nameEachProblemByRowAndColumn) {
  const TableCheck check = checkMarkerTable(GetParam().text);
  ASSERT_TRUE(check.accepted) << check.error;
  EXPECT_EQ(check.warnings, GetParam().warnings);
}

const std::string kNotStored = " contains none of .png, .PNG, .jpg, .JPG: it is never stored and the marker gets no image target";

INSTANTIATE_TEST_SUITE_P(
    Tables, Warnings,
    ::testing::Values(
        WarningCase{"cleanTable",
                    "Number,ImageTargetURL,ContentType,VideoURL1,UseTimeRange,Random\n"
                    "1,https://a/one.png,video,https://v/one.mp4,TRUE,FALSE\n"
                    "2,https://a/two.JPG?dl=1,VIDEOALPHA,https://v/two.mp4,FALSE,TRUE\n"
                    "3,https://a/three.png.webp,Object,,FALSE,FALSE\n"
                    "4,https://a/one.png,,https://v/one.mp4,,\n",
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
                     {4, "VideoURL3",
                      "\"https://c/s.mp3\" has the cache name \"s.mp3\" of \"https://a/s.mp3\" (row 2, AudioURL): the two "
                      "share one cached file"}}},
        WarningCase{"longUrlsAreShownWhole",
                    "VideoURL1\nhttps://media.example.org/a/very/long/path/that/goes/on/and/on/clip.mp4\n"
                    "https://other.example.org/clip.mp4\n",
                    {{3, "VideoURL1",
                      "\"https://other.example.org/clip.mp4\" has the cache name \"clip.mp4\" of "
                      "\"https://media.example.org/a/very/long/path/that/goes/on/and/on/clip.mp4\" (row 2, VideoURL1): "
                      "the two share one cached file"}}},
        WarningCase{"sharedNamesWithinOneRow", "ImageTargetURL,ImageURL\nhttps://a/m.png,https://b/m.png\n",
                    {{2, "ImageURL",
                      "\"https://b/m.png\" has the cache name \"m.png\" of \"https://a/m.png\" (row 2, ImageTargetURL): the "
                      "two share one cached file"}}},
        WarningCase{"galleryPicturesAreNotCachedSoNeverClash", "ImageURL,ImageURL2,ImageURL10\nhttps://a/g.png,https://b/g.png,https://c/\n",
                    {}},
        WarningCase{"pictureThatIsNeverStoredClashesWithNothing", "ImageTargetURL,ImageURL\nhttps://a/m.jpeg,https://b/m.jpeg\n",
                    {{2, "ImageTargetURL", "the marker picture's cache name \"m.jpeg\"" + kNotStored}}},
        WarningCase{"bothVariantFlagsSet", "Number,UseTimeRange,Random\n1,TRUE,TRUE\n2,TRUE,FALSE\n",
                    {{2, "UseTimeRange",
                      "UseTimeRange and Random are both set, which selects neither mode: variant 1 is always taken"}}},
        WarningCase{"contentTypesThatSelectNothing", "ContentType\nmodel\n video\nVideo\n\"\"\n",
                    {{2, "ContentType",
                      "content type \"model\" selects nothing (use video, videoalpha or object): the row shows no video "
                      "and no model"},
                     {3, "ContentType",
                      "content type \" video\" selects nothing (use video, videoalpha or object): the row shows no video "
                      "and no model"}}},
        WarningCase{"rowsAreCountedAsTheSheetCountsThem", "\n\nContentType\n\n\"a\nb\"\n\nmovie\n",
                    {{2, "ContentType",
                      "content type \"a\\nb\" selects nothing (use video, videoalpha or object): the row shows no video "
                      "and no model"},
                     {3, "ContentType",
                      "content type \"movie\" selects nothing (use video, videoalpha or object): the row shows no video "
                      "and no model"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckMarkerTable, aRejectedTableCarriesItsErrorAndNothingElse) {
  const TableCheck check = checkMarkerTable("Notes,VideoLoop\nx,yes\n");
  EXPECT_FALSE(check.accepted);
  EXPECT_EQ(check.error, "row 2, column VideoLoop (B): \"yes\" is not a flag: write TRUE or FALSE");
  EXPECT_TRUE(check.records.empty());
  EXPECT_TRUE(check.warnings.empty());
}

TEST(CheckMarkerTable, readsUnderTheGivenCulture) {
  const NumberCulture commaDecimal{",", "."};
  const TableCheck check = checkMarkerTable("ImageScale\n\"1,5\"\n", commaDecimal);
  ASSERT_TRUE(check.accepted) << check.error;
  EXPECT_EQ(check.records.at(0).ImageScale, 1.5f);
}

TEST(CheckMarkerTable, jsonHasEveryFieldOfEveryRecordByNameAndType) {
  const TableCheck check = checkMarkerTable(
      "Number,ImageTargetURL,ImageScale,VideoLoop,ContentType\n7,https://a/m.png,0.1,TRUE,film\n");
  const auto json = nlohmann::ordered_json::parse(toJson(check));

  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_THAT(keys, ::testing::ElementsAre("accepted", "records", "warnings"));
  EXPECT_EQ(json["accepted"], true);

  ASSERT_EQ(json["records"].size(), 1u);
  const auto& record = json["records"][0];
  std::vector<std::string> fields;
  for (const auto& [key, value] : record.items()) fields.push_back(key);
  std::vector<std::string> expected;
  for (const auto& f : SpreadsheetContentMetadata::fields()) expected.emplace_back(f.name);
  EXPECT_EQ(fields, expected);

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
  EXPECT_THAT(keys, ::testing::ElementsAre("accepted", "error", "records", "warnings"));
  EXPECT_EQ(rejected["accepted"], false);
  EXPECT_EQ(rejected["error"], "the table has no rows: the text is empty or holds only line breaks");
  EXPECT_TRUE(rejected["records"].empty());
}

TEST(CheckMarkerTable, jsonSurvivesCellsThatAreNotUtf8) {
  const TableCheck check = checkMarkerTable("ImageTargetName\ncaf\xe9\n");
  ASSERT_TRUE(check.accepted);
  EXPECT_NO_THROW(nlohmann::json::parse(toJson(check, -1)));
}

}  // namespace
}  // namespace qm::test
