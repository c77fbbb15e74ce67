// The scene settings the browser page hands the viewer, as JSON.
#include "app/scenes/SceneSettingsJson.h"

#include "support/CaseName.h"
#include "categories/DemoCategories.h"
#include "desktop/media/OpenCvPictures.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Checks that scene settings survive a trip through JSON and that broken input is refused with a
// telling error. The first test writes settings with sceneSettingsJson and reads them back with
// sceneSettingsFromJson, the second reads a partial object, and the RefusedSettings rows give
// broken texts to the reader alone. The reader returns either the settings or an error text, so
// each test asserts which one it got before looking inside.
TEST(SceneSettingsJson, theDemoSheetAsTheServerWritesItReadsBackWithEveryCategoryField) {
  OpenCvPictures pictures;
  ArSceneSettings written;
  written.sheetKey = "quillmark-demo";
  written.sheetName = "Markers";
  written.sheetHost = "http://127.0.0.1:8123";
  for (const DemoCategory& c : demoCategories("http://127.0.0.1:8123/categories", pictures))
    written.categories.push_back(c.metadata);
  // An empty list would let the field loop below pass without comparing anything.
  ASSERT_EQ(written.categories.size(), 2u);

  auto read = sceneSettingsFromJson(sceneSettingsJson(written));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->sheetKey, written.sheetKey);
  EXPECT_EQ(read->sheetName, written.sheetName);
  EXPECT_EQ(read->sheetHost, written.sheetHost);
  // Stops the test on a list of another length, since the loop indexes both vectors up to the
  // written size.
  ASSERT_EQ(read->categories.size(), written.categories.size());
  for (std::size_t i = 0; i < written.categories.size(); ++i) {
    const CategoryMetadata &a = read->categories[i], &b = written.categories[i];
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.Category, b.Category);
    EXPECT_EQ(a.Description, b.Description);
    EXPECT_EQ(a.ImageURL, b.ImageURL);
    EXPECT_EQ(a.DownloadButtonName, b.DownloadButtonName);
    EXPECT_EQ(a.URLButtonName, b.URLButtonName);
    EXPECT_EQ(a.URL, b.URL);
  }
}

TEST(SceneSettingsJson, membersLeftOutKeepTheirDefaultsAndOthersAreIgnored) {
  // One text covers several cases: sheetKey is given, sheetHost is null, colour is unknown, and
  // sheetName and categories are absent. A null must act like an absent member.
  auto read = sceneSettingsFromJson(R"({"sheetKey": "abc", "sheetHost": null, "colour": "red"})");
  ASSERT_TRUE(read) << read.error();
  const ArSceneSettings defaults;
  EXPECT_EQ(read->sheetKey, "abc");
  EXPECT_EQ(read->sheetName, defaults.sheetName);
  EXPECT_EQ(read->sheetHost, defaults.sheetHost);
  EXPECT_TRUE(read->categories.empty());
}

struct RefusedCase {
  const char* name;
  const char* json;
  const char* says;  // a part of the error
};

// The errors count list entries from one, so the bad entry at index 1 is reported as category 2.
const RefusedCase kRefused[] = {
    {"notJson", "{sheetKey: abc", "not a JSON object"},
    {"aList", R"(["abc"])", "not a JSON object"},
    {"aNumberForTheKey", R"({"sheetKey": 12})", "sheetKey must be a text"},
    {"categoriesNotAList", R"({"categories": {"ID": 1}})", "categories must be a list"},
    {"aCategoryNotAnObject", R"({"categories": [{"ID": 1}, "Exhibition"]})", "category 2 is not an object"},
    {"aTextForAnId", R"({"categories": [{"ID": "one"}]})", "category 1's ID must be a whole number"},
};

class RefusedSettings : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSettings, areRefusedWithAnErrorNamingWhatIsWrong) {
  auto read = sceneSettingsFromJson(GetParam().json);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find(GetParam().says), std::string::npos) << read.error();
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedSettings, ::testing::ValuesIn(kRefused), caseName);

}  // namespace
}  // namespace qm::test
