/*
 * Checks the two ways a content description is filled: from JSON text and from a table row. The
 * JSON half compares a full description field by field, then runs a table of texts that must
 * either leave defaults or fail with a given reason. The row half passes rows through
 * fillFromRow() with a VariantSelector on a fixed clock, which picks the video or model URL and
 * supplies the link. The description and the selector both outlive a single row there, so what one
 * row leaves behind is part of what the next is checked against.
 */
#include "content/ContentMetadata.h"

#include "Rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every key, each with a value of its own, so that two fields swapped show.
const char* const kFullDescription = R"({
  "ContentType": "Video",
  "image": {"type": "png", "url": "https://i/a.png", "scale": 1.5, "orientation": 90,
            "position": {"x": 1, "y": 2, "z": 3}, "lookAt": true, "material": "Unlit",
            "MultipleImages": ["https://i/a.png", "https://i/b.png"]},
  "audio": {"url": "https://a/a.ogg", "volume": 0.25},
  "video": {"type": "mp4", "url": "https://v/a.mp4", "scale": 2.5, "orientation": 180,
            "position": {"x": 4, "y": 5, "z": 6}, "lookAt": true, "material": "Chroma", "Loop": true},
  "asset": {"url": "https://m/a.glb",
            "transform": {"position": {"x": 7, "y": 8, "z": 9}, "rotation": {"x": 10, "y": 11, "z": 12},
                          "scale": {"x": 13, "y": 14, "z": 15}},
            "orientation": 270, "AssetLookAt": true},
  "link": "https://l/a"
})";

// The numbers are whole or binary fractions such as 1.5 and 0.25, which a float holds exactly, so
// plain equality is enough. A new field needs a key in the description above with a value no other
// field has, and a line here.
TEST(ContentMetadataJson, fillsEveryFieldFromItsKey) {
  const Result<ContentMetadata> read = readContentMetadata(kFullDescription);
  ASSERT_TRUE(read.ok()) << read.error();
  const ContentMetadata& d = *read;
  EXPECT_EQ(d.ContentType, "Video");
  EXPECT_EQ(d.image.type, "png");
  EXPECT_EQ(d.image.url, "https://i/a.png");
  EXPECT_EQ(d.image.scale, 1.5f);
  EXPECT_EQ(d.image.orientation, 90.0f);
  EXPECT_EQ(d.image.position.x, 1.0f);
  EXPECT_EQ(d.image.position.y, 2.0f);
  EXPECT_EQ(d.image.position.z, 3.0f);
  EXPECT_TRUE(d.image.lookAt);
  EXPECT_EQ(d.image.material, "Unlit");
  EXPECT_THAT(d.image.MultipleImages, ElementsAre("https://i/a.png", "https://i/b.png"));
  EXPECT_EQ(d.audio.url, "https://a/a.ogg");
  EXPECT_EQ(d.audio.volume, 0.25f);
  EXPECT_EQ(d.video.type, "mp4");
  EXPECT_EQ(d.video.url, "https://v/a.mp4");
  EXPECT_EQ(d.video.scale, 2.5f);
  EXPECT_EQ(d.video.orientation, 180.0f);
  EXPECT_EQ(d.video.position.x, 4.0f);
  EXPECT_EQ(d.video.position.y, 5.0f);
  EXPECT_EQ(d.video.position.z, 6.0f);
  EXPECT_TRUE(d.video.lookAt);
  EXPECT_EQ(d.video.material, "Chroma");
  EXPECT_TRUE(d.video.Loop);
  EXPECT_EQ(d.asset.url, "https://m/a.glb");
  EXPECT_EQ(d.asset.transform.position.x, 7.0f);
  EXPECT_EQ(d.asset.transform.position.y, 8.0f);
  EXPECT_EQ(d.asset.transform.position.z, 9.0f);
  EXPECT_EQ(d.asset.transform.rotation.x, 10.0f);
  EXPECT_EQ(d.asset.transform.rotation.y, 11.0f);
  EXPECT_EQ(d.asset.transform.rotation.z, 12.0f);
  EXPECT_EQ(d.asset.transform.scale.x, 13.0f);
  EXPECT_EQ(d.asset.transform.scale.y, 14.0f);
  EXPECT_EQ(d.asset.transform.scale.z, 15.0f);
  EXPECT_EQ(d.asset.orientation, 270.0f);
  EXPECT_TRUE(d.asset.AssetLookAt);
  EXPECT_EQ(d.link, "https://l/a");
}

struct ReadCase {
  const char* name;
  std::string json;
  std::string error;  // a part of the error; empty when the text reads
  // GoogleTest prints a parameter through this operator when a case fails, so the report shows the
  // case's name rather than its whole text, which for one case is 100000 characters long.
  friend std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.name; }
};

class ContentMetadataTexts : public ::testing::TestWithParam<ReadCase> {};

// Passes for texts whose keys leave the description at its defaults.
TEST_P(ContentMetadataTexts, readToDefaultsOrFailWithTheReason) {
  const ReadCase& c = GetParam();
  const Result<ContentMetadata> read = readContentMetadata(c.json);
  // The expected error decides the branch: with one, reading must fail and the message need only
  // contain it; without one, reading must succeed. The failing branch returns early because there
  // is no description to look at.
  if (!c.error.empty()) {
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.error(), HasSubstr(c.error));
    return;
  }
  ASSERT_TRUE(read.ok()) << read.error();
  const ContentMetadata& d = *read;
  // A sample of fields from different depths stands for the whole description: texts, numbers, a
  // flag and the list. For the keys of another case, "contentType" and "Link" carry values, and
  // finding these fields still empty shows that keys are matched with their letter case.
  EXPECT_EQ(d.ContentType, "");
  EXPECT_EQ(d.image.url, "");
  EXPECT_EQ(d.image.scale, 0.0f);
  EXPECT_THAT(d.image.MultipleImages, IsEmpty());
  EXPECT_EQ(d.video.position.z, 0.0f);
  EXPECT_FALSE(d.video.Loop);
  EXPECT_EQ(d.asset.transform.scale.y, 0.0f);
  EXPECT_EQ(d.link, "");
}

// Builds arrays inside one another: nested(2, "1") gives [[1]]. The count excludes whatever the
// caller wraps around it, so {"extra": ...} around nested(63) is 64 levels deep.
std::string nested(int levels, const std::string& inner = "") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

// The nesting limit is pinned from both sides: the outer object plus 63 arrays makes 64 levels and
// reads, while 64 arrays make 65 and fail. The text of 100000 open brackets is also cut short, yet
// must be reported as too deep, so the depth check has to act before the missing end is noticed.
// Type errors carry the full path of the value, down to the index in "image.MultipleImages[1]".
// 1e39 is valid JSON but lies above the largest float, about 3.4e38, and must fail instead of
// becoming infinity.
INSTANTIATE_TEST_SUITE_P(
    Texts, ContentMetadataTexts,
    ::testing::Values(
        ReadCase{"emptyObject", "{}", ""}, ReadCase{"whiteSpaceAround", " \n{ }\t", ""},
        ReadCase{"emptyNestedRecords", R"({"image": {}, "asset": {"transform": {}}})", ""},
        ReadCase{"unknownKeysAtEveryLevel",
                 R"({"extra": [1, {"a": null}], "image": {"colour": "red", "position": {"w": 4}}, "asset": {"transform": {"skew": 1}}})",
                 ""},
        ReadCase{"keysOfAnotherCase", R"({"Image": {"url": "x"}, "contentType": "video", "Link": "x", "video": {"loop": true}})", ""},
        ReadCase{"nestingOfSixtyFourLevels", R"({"extra": )" + nested(63) + "}", ""},
        ReadCase{"empty", "", "the content description is empty"},
        ReadCase{"whiteSpaceOnly", "  \n", "is not JSON"},
        ReadCase{"garbage", "not json", "is not JSON"},
        ReadCase{"truncated", R"({"image": {"url": "x")", "is not JSON"},
        ReadCase{"trailingText", "{} {}", "is not JSON"},
        ReadCase{"trailingComma", R"({"link": "x",})", "is not JSON"},
        ReadCase{"comment", "{} // note", "is not JSON"},
        ReadCase{"invalidUtf8", "{\"link\": \"\xff\"}", "is not JSON"},
        ReadCase{"anArray", "[]", "is not a JSON object"},
        ReadCase{"aString", R"("https://v/a.mp4")", "is not a JSON object"},
        ReadCase{"nestingOfSixtyFiveLevels", R"({"extra": )" + nested(64) + "}", "nests deeper than 64 levels"},
        ReadCase{"deepNestingWithoutEnd", std::string(100000, '['), "nests deeper than 64 levels"},
        ReadCase{"aStringWhereANumberBelongs", R"({"image": {"scale": "1.5"}})",
                 "\"image.scale\" is a string, not a number"},
        ReadCase{"aNumberWhereAStringBelongs", R"({"link": 5})", "\"link\" is a number, not a string"},
        ReadCase{"aNumberWhereAFlagBelongs", R"({"video": {"Loop": 1}})", "\"video.Loop\" is a number, not true or false"},
        ReadCase{"aStringWhereAFlagBelongs", R"({"asset": {"AssetLookAt": "true"}})", "\"asset.AssetLookAt\" is a string"},
        ReadCase{"nullForAText", R"({"ContentType": null})", "\"ContentType\" is null, not a string"},
        ReadCase{"aStringWhereARecordBelongs", R"({"audio": "https://a/a.ogg"})", "\"audio\" is a string, not an object"},
        ReadCase{"anArrayWhereAPositionBelongs", R"({"video": {"position": [1, 2, 3]}})",
                 "\"video.position\" is an array, not an object"},
        ReadCase{"aDeepWrongType", R"({"asset": {"transform": {"rotation": {"y": false}}}})",
                 "\"asset.transform.rotation.y\" is false, not a number"},
        ReadCase{"aStringWhereTheGalleryBelongs", R"({"image": {"MultipleImages": "https://i/a.png"}})",
                 "\"image.MultipleImages\" is a string, not an array of strings"},
        ReadCase{"aNumberInTheGallery", R"({"image": {"MultipleImages": ["https://i/a.png", 2]}})",
                 "\"image.MultipleImages[1]\" is a number, not a string"},
        ReadCase{"aNumberBeyondAFloat", R"({"audio": {"volume": 1e39}})", "beyond the range of a 32-bit float"}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers written without a decimal point must be accepted for float fields, negative ones
// included. A repeated key is no error: the later "link" replaces the earlier one.
TEST(ContentMetadataJson, takesWholeNumbersAndKeepsTheLastOfARepeatedKey) {
  const Result<ContentMetadata> read =
      readContentMetadata(R"({"image": {"scale": 2, "orientation": -3}, "link": "first", "link": "second"})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->image.scale, 2.0f);
  EXPECT_EQ(read->image.orientation, -3.0f);
  EXPECT_EQ(read->link, "second");
}

// Filling from a row.

struct FillHarness {
  // The selector's callbacks hold the address of this harness and read the time on each call, so
  // the harness has to stay where it was built. The draw is fixed at 0, the first position, and
  // the clock stands at 10:00 unless a case sets it.
  explicit FillHarness(LocalTime at = {10, 0})
      : time(at), selector([this](const std::string& line) { lines.push_back(line); }, [this] { return time; },
                           [](int) { return 0; }) {}
  LocalTime time;
  std::vector<std::string> lines;
  // Declared after the time and the lines, so both exist before the selector whose callbacks use
  // them.
  VariantSelector selector;
};

// Gives each numeric field its own value from 1 to 18, so that a value copied to the wrong place
// shows as a wrong number. The text columns passed to rowOf() are the same for each content type,
// which lets a test see which of them are taken regardless of the type.
MetadataFields placedRow(std::string type, Mode mode, const std::vector<VariantCells>& variants) {
  MetadataFields r = rowOf<MetadataFields>(std::move(type), mode, variants,
                                           {{"ImageURL", "https://i/a.png"},
                                            {"ImageMaterial", "Unlit"},
                                            {"AudioURL", "https://a/a.ogg"},
                                            {"VideoMaterial", "Chroma"}});
  r.ImageType = "png";
  r.VideoType = "mp4";
  r.ImageScale = 1;
  r.ImageOrientation = 2;
  r.ImagePositionX = 3;
  r.ImagePositionY = 4;
  r.ImagePositionZ = 5;
  r.ImageLookAt = true;
  r.AudioVolume = 6;
  r.VideoLoop = true;
  r.VideoScale = 7;
  r.VideoOrientation = 8;
  r.VideoPositionX = 9;
  r.VideoPositionY = 10;
  r.VideoPositionZ = 11;
  r.VideoLookAt = true;
  r.AssetScale = 12;
  r.AssetOrientationX = 13;
  r.AssetOrientationY = 14;
  r.AssetOrientationZ = 15;
  r.AssetPositionX = 16;
  r.AssetPositionY = 17;
  r.AssetPositionZ = 18;
  r.AssetLookAt = true;
  return r;
}

// Variant 2 is chosen because the harness's 10:00 lies within 9:00 to 12:00, and its URL and link
// arrive together. The row's single asset scale, 12, has to appear on all three axes. The asset
// URL stays empty as this is a video row, although the asset's placement is still copied. The
// orientation of 99 must survive, which shows that filling changes the given description rather
// than replacing it.
TEST(FillFromRow, placesEveryRowFieldWhereTheComponentsReadIt) {
  FillHarness h;
  ContentMetadata d;
  d.asset.orientation = 99;  // from an earlier JSON description; a row has nothing for it
  const MetadataFields r =
      placedRow("Video", Mode::TimeRange, {{2, "https://v/two.mp4", "9:00", "12:00", "https://l/2"}});
  ASSERT_TRUE(fillFromRow(d, r, "Poster (Metadata)", h.selector).ok());
  EXPECT_EQ(d.ContentType, "Video");
  EXPECT_EQ(d.image.url, "https://i/a.png");
  EXPECT_EQ(d.image.type, "png");
  EXPECT_EQ(d.image.scale, 1.0f);
  EXPECT_EQ(d.image.orientation, 2.0f);
  EXPECT_EQ(d.image.position.x, 3.0f);
  EXPECT_EQ(d.image.position.y, 4.0f);
  EXPECT_EQ(d.image.position.z, 5.0f);
  EXPECT_TRUE(d.image.lookAt);
  EXPECT_EQ(d.image.material, "Unlit");
  EXPECT_EQ(d.audio.url, "https://a/a.ogg");
  EXPECT_EQ(d.audio.volume, 6.0f);
  EXPECT_EQ(d.video.url, "https://v/two.mp4");
  EXPECT_EQ(d.video.type, "mp4");
  EXPECT_TRUE(d.video.Loop);
  EXPECT_EQ(d.video.scale, 7.0f);
  EXPECT_EQ(d.video.orientation, 8.0f);
  EXPECT_EQ(d.video.position.x, 9.0f);
  EXPECT_EQ(d.video.position.y, 10.0f);
  EXPECT_EQ(d.video.position.z, 11.0f);
  EXPECT_TRUE(d.video.lookAt);
  EXPECT_EQ(d.video.material, "Chroma");
  EXPECT_EQ(d.asset.url, "");
  EXPECT_EQ(d.asset.transform.scale.x, 12.0f);
  EXPECT_EQ(d.asset.transform.scale.y, 12.0f);
  EXPECT_EQ(d.asset.transform.scale.z, 12.0f);
  EXPECT_EQ(d.asset.transform.rotation.x, 13.0f);
  EXPECT_EQ(d.asset.transform.rotation.y, 14.0f);
  EXPECT_EQ(d.asset.transform.rotation.z, 15.0f);
  EXPECT_EQ(d.asset.transform.position.x, 16.0f);
  EXPECT_EQ(d.asset.transform.position.y, 17.0f);
  EXPECT_EQ(d.asset.transform.position.z, 18.0f);
  EXPECT_TRUE(d.asset.AssetLookAt);
  EXPECT_EQ(d.asset.orientation, 99.0f);
  EXPECT_EQ(d.link, "https://l/2");
}

struct FillCase {
  const char* name;
  std::vector<MetadataFields> rows;  // found one after another; the last is checked
  LocalTime at;
  bool fills;
  std::string videoURL, assetURL, link;
  friend std::ostream& operator<<(std::ostream& os, const FillCase& c) { return os << c.name; }
};

class FillsFromRows : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillsFromRows, selectOnlyForVideoAndObjectRowsAndTakeTheSelectionsLink) {
  const FillCase& c = GetParam();
  FillHarness h(c.at);
  ContentMetadata d;
  Status last;
  // The same description and selector serve all the rows of a case, so URLs and the link can carry
  // over. Only the status of the last row is kept and checked.
  for (const MetadataFields& r : c.rows) last = fillFromRow(d, r, "Poster (Metadata)", h.selector);
  ASSERT_EQ(last.ok(), c.fills) << last.error();
  EXPECT_EQ(d.video.url, c.videoURL);
  EXPECT_EQ(d.asset.url, c.assetURL);
  EXPECT_EQ(d.link, c.link);
  EXPECT_EQ(d.image.url, "https://i/a.png") << "the image is taken whatever the content type";
  EXPECT_EQ(d.audio.url, "https://a/a.ogg") << "the audio is taken whatever the content type";
}

// With neither mode flag set, variant 1 is taken without a look at the clock, so these two rows
// give a known URL and link at any time.
MetadataFields videoRow() { return placedRow("video", Mode::Neither, {{1, "https://v/one.mp4", "", "", "https://l/v"}}); }
MetadataFields objectRow() { return placedRow("object", Mode::Neither, {{1, "https://m/one.glb", "", "", "https://l/m"}}); }

INSTANTIATE_TEST_SUITE_P(
    Rows, FillsFromRows,
    ::testing::Values(
        FillCase{"aVideoRowTakesItsVideoVariant", {videoRow()}, {10, 0}, true, "https://v/one.mp4", "", "https://l/v"},
        FillCase{"anObjectRowTakesItsModelVariant", {objectRow()}, {10, 0}, true, "", "https://m/one.glb", "https://l/m"},
        FillCase{"anImageRowAfterAVideoRowCarriesTheVideosLink",
                 {videoRow(), placedRow("image", Mode::Neither, {{1, "https://v/one.mp4", "", "", "https://l/i"}})},
                 {10, 0}, true, "", "", "https://l/v"},
        FillCase{"videoAlphaWithASpaceSelectsNoVideo",
                 {placedRow("video alpha", Mode::Neither, {{1, "https://v/one.mp4", "", "", "https://l/a"}})},
                 {10, 0}, true, "", "", ""},
        FillCase{"aWindowThatMatchesNothingLeavesTheEarlierLink",
                 {objectRow(), placedRow("video", Mode::TimeRange, {{1, "https://v/one.mp4", "11:00", "12:00", "https://l/t"}})},
                 {10, 0}, true, "", "", "https://l/m"},
        // The earlier row's URLs and link stay: the failed row stopped before them.
        FillCase{"aMalformedTimeStopsTheFillingBeforeTheVideo",
                 {objectRow(), placedRow("video", Mode::TimeRange, {{1, "https://v/one.mp4", "8", "12:00", "https://l/t"}})},
                 {10, 0}, false, "", "https://m/one.glb", "https://l/m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillFromRow, buildsTheGalleryOnceTheImageURLIsSetAndBeforeThePlacement) {
  FillHarness h;
  ContentMetadata d;
  const MetadataFields r = placedRow("image", Mode::Neither, {});
  std::string urlSeen;
  // Starts at -1, a value the description does not hold, so that reading 0 proves the callback saw
  // the default scale, before the row's 1 was copied in.
  float scaleSeen = -1;
  int calls = 0;
  ASSERT_TRUE(fillFromRow(d, r, "Poster (Metadata)", h.selector, [&] {
                ++calls;
                urlSeen = d.image.url;
                scaleSeen = d.image.scale;
              }).ok());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(urlSeen, "https://i/a.png");
  EXPECT_EQ(scaleSeen, 0.0f);
}

}  // namespace
}  // namespace qm::test
