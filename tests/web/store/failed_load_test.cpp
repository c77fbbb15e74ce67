#include "browser/store/PersistentFolder.h"
#include "support/CaseName.h"
#include "web/support/StoredFile.h"
#include "web/support/WebTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qm::test::web {
namespace {

namespace fs = std::filesystem;

// broken_storage.js breaks the browser's storage before each load, one way a load.
struct FailedLoadCase {
  const char* name;
  int load;
  const char* says;  // what the load's error names
  bool mounted;      // whether the folder is there in memory, to write in
};

class FailedLoad : public ::testing::TestWithParam<FailedLoadCase> {};

// The viewer goes on for this visit, but nothing it does may reach the stored copy: a
// save over a folder that was never read in would delete every stored file it lacks.
TEST_P(FailedLoad, keepsTheStoredCopyAsItWasAndEverySaveSaysWhyNothingIsKept) {
  if (pageLoad() != GetParam().load) GTEST_SKIP() << "broken on the other load";
  const Status& loaded = folderLoad();
  ASSERT_FALSE(loaded) << "the storage was not broken";
  EXPECT_NE(loaded.error().find(GetParam().says), std::string::npos) << loaded.error();

  const fs::path written = fs::path(dataFolder()) / "markers.csv";
  if (GetParam().mounted) std::ofstream(written) << "a marker table";
  savePersistentFolderSoon();
  const Status saved = folderSaved();
  EXPECT_FALSE(saved) << "a save said all was kept";
  if (!saved) EXPECT_EQ(saved.error(), loaded.error());

  EXPECT_EQ(storedFile(dataFolder() + "/markers/a.png"), "picture");
  EXPECT_EQ(storedFile(dataFolder() + "/preferences.json"), "{\"volume\": 7}");
  EXPECT_EQ(storedFile(written), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Ways, FailedLoad,
                         ::testing::Values(FailedLoadCase{"aStoredCopyThatCannotBeReadIn", 1, "cannot be read", true},
                                           FailedLoadCase{"aFolderThatCannotBeMounted", 2, "cannot hold it", false}),
                         caseName);

}  // namespace
}  // namespace qm::test::web
