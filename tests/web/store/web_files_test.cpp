/*
 * Tests WebFiles and FilePreferenceStore over the browser's persistent folder. Tests that branch
 * on pageLoad() write on load 1 and check on the next what came back; the others run whole on
 * every load, so they must also pass over what the load before left. All but the first preferences
 * test keep to a subfolder of the data folder, so their files don't mix.
 */
#include "browser/store/FilePreferenceStore.h"
#include "browser/store/WebFiles.h"
#include "support/CaseName.h"
#include "web/support/StoredFile.h"
#include "web/support/WebTest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm::test::web {
namespace {

namespace fs = std::filesystem;

// Each load makes its own services over the folder the harness loaded, as the page does.
struct WebFilesTest : ::testing::Test {
  WebFiles files{dataFolder() + "/files"};
  void SetUp() override { ASSERT_TRUE(files.createFolder(files.dataFolder())); }
};

TEST_F(WebFilesTest, whatOneVisitWroteIsReadOnTheNext) {
  if (pageLoad() == 1) {
    ASSERT_TRUE(files.createFolder("markers"));
    ASSERT_TRUE(files.writeAll("markers/a.png", "picture bytes"));
    ASSERT_TRUE(files.writeAll("table.csv", "old"));
    // A second write to the same name must replace the first: the next load expects "new".
    ASSERT_TRUE(files.writeAll("table.csv", "new"));
    ASSERT_TRUE(files.writeAll("gone.txt", "x"));
    // Stored first, so that storage shows its removal was written through.
    ASSERT_TRUE(folderSaved());
    ASSERT_EQ(storedFile(files.dataFolder() + "/gone.txt"), "x");
    // Nothing here calls savePersistentFolderSoon(), so the removal has to ask for its own save;
    // otherwise the stored copy would still be there after folderSaved().
    ASSERT_TRUE(files.remove("gone.txt"));
    ASSERT_TRUE(folderSaved());
    EXPECT_EQ(storedFile(files.dataFolder() + "/gone.txt"), std::nullopt) << "the removal never reached storage";
  } else {
    EXPECT_EQ(files.readAll("markers/a.png"), "picture bytes");
    EXPECT_EQ(files.readAll("table.csv"), "new");
    EXPECT_FALSE(files.exists("gone.txt"));
  }
}

TEST_F(WebFilesTest, aWriteLeavesNoTemporaryAndAFailedOneLeavesTheOldNameAsItWas) {
  ASSERT_TRUE(files.createFolder("atomic/taken"));
  ASSERT_TRUE(files.writeAll("atomic/file", "whole"));
  // The target is an existing folder, so the write must fail and its error must name the path.
  const Status overFolder = files.writeAll("atomic/taken", "would replace a folder");
  EXPECT_FALSE(overFolder);
  EXPECT_NE(overFolder.error().find("atomic/taken"), std::string::npos) << overFolder.error();
  EXPECT_FALSE(files.isFile("atomic/taken"));
  EXPECT_EQ(files.readAll("atomic/file"), "whole");
  const fs::path temporaries = fs::path(files.dataFolder()) / "atomic" / kTemporariesFolder;
  ASSERT_TRUE(fs::is_directory(temporaries)) << "writes go through the folder of temporaries";
  // Checked after one write that succeeded and one that failed, so neither may leave its temporary
  // behind.
  EXPECT_TRUE(fs::is_empty(temporaries));
}

struct NameCase {
  const char* name;
  std::string path;
  bool exists;
  bool isFile;
};

class WebFilesNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(WebFilesNames, tellFilesFromFolders) {
  WebFiles files(dataFolder() + "/names");
  ASSERT_TRUE(files.createFolder("folder/inner"));
  ASSERT_TRUE(files.writeAll("folder/file.txt", "x"));
  EXPECT_EQ(files.exists(GetParam().path), GetParam().exists);
  EXPECT_EQ(files.isFile(GetParam().path), GetParam().isFile);
  // Reading follows isFile, not exists: "folder/inner" exists, yet must give no contents.
  EXPECT_EQ(files.readAll(GetParam().path).has_value(), GetParam().isFile);
}

// "belowAFile" goes through a file as if it were a folder, and must simply not exist. The absolute
// case holds only while dataFolder() is "/data", since the test makes its folders under
// dataFolder() + "/names".
INSTANTIATE_TEST_SUITE_P(Kinds, WebFilesNames,
                         ::testing::Values(NameCase{"aFile", "folder/file.txt", true, true},
                                           NameCase{"aFolder", "folder/inner", true, false},
                                           NameCase{"belowAFile", "folder/file.txt/x", false, false},
                                           NameCase{"anAbsoluteFolder", "/data/names/folder", true, false},
                                           NameCase{"nothing", "folder/none.txt", false, false}),
                         caseName);

TEST(FilePreferenceStore, savedValuesSurviveAReloadAndUnsavedOnesDoNot) {
  WebFiles files(dataFolder());
  auto store = FilePreferenceStore::open(files);
  ASSERT_TRUE(store) << store.error();
  PreferenceStore& preferences = **store;
  if (pageLoad() == 1) {
    EXPECT_FALSE(preferences.has("volume"));
    preferences.set("volume", 7);
    preferences.set("removed", 1);
    // Set and removed before the only save, so the next load must not find it.
    preferences.remove("removed");
    EXPECT_EQ(preferences.get("volume"), 7) << "visible before any save";
    ASSERT_TRUE(preferences.save());
    // Set after the save and never saved, so it must be gone on the next load.
    preferences.set("unsaved", 3);
  } else {
    EXPECT_EQ(preferences.get("volume"), 7);
    EXPECT_FALSE(preferences.has("removed"));
    EXPECT_FALSE(preferences.has("unsaved"));
  }
}

TEST(FilePreferenceStore, refusesAFileItDoesNotUnderstandRatherThanOverwriteIt) {
  WebFiles files(dataFolder() + "/other-preferences");
  ASSERT_TRUE(files.createFolder(files.dataFolder()));
  // Well-formed JSON, but with text where the store keeps a number: open must fail, name the key
  // and leave the file unchanged.
  ASSERT_TRUE(files.writeAll(FilePreferenceStore::kFileName, "{\"volume\": \"loud\"}"));
  auto store = FilePreferenceStore::open(files);
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().find("volume"), std::string::npos) << store.error();
  EXPECT_EQ(files.readAll(FilePreferenceStore::kFileName), "{\"volume\": \"loud\"}");
}

}  // namespace
}  // namespace qm::test::web
