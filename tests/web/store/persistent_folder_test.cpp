#include "browser/store/PersistentFolder.h"
#include "web/support/StoredFile.h"
#include "web/support/WebTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace qm::test::web {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream body;
  body << in.rdbuf();
  return body.str();
}

void write(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << body;
}

TEST(PersistentFolder, keepsWhatOneLoadWroteForTheNext) {
  const fs::path folder = fs::path(dataFolder()) / "kept";
  if (pageLoad() == 1) {
    EXPECT_FALSE(fs::exists(folder)) << "a fresh browser profile starts empty";
    write(folder / "a.txt", "first");
    write(folder / "deep/b.bin", std::string("\0\1\2", 3));
    write(folder / "gone.txt", "to be removed");
    savePersistentFolderSoon();
    // Stored first, so that the next load shows its removal was written through too.
    ASSERT_TRUE(folderSaved());
    ASSERT_EQ(storedFile(folder / "gone.txt"), "to be removed");
    fs::remove(folder / "gone.txt");
    savePersistentFolderSoon();
  } else {
    EXPECT_EQ(read(folder / "a.txt"), "first");
    EXPECT_EQ(read(folder / "deep/b.bin"), std::string("\0\1\2", 3));
    EXPECT_FALSE(fs::exists(folder / "gone.txt"));
  }
}

TEST(PersistentFolder, tellsWhenEverySaveAskedForIsDone) {
  const fs::path file = fs::path(dataFolder()) / "count.txt";
  if (pageLoad() == 2) {
    EXPECT_EQ(read(file), "9");
    return;
  }
  ASSERT_EQ(storedFile(file.string()), std::nullopt) << "a fresh browser profile stores nothing";
  int told = 0;
  // Read from storage the moment the callback runs: a callback told before the save ended
  // would find the stored copy without the last write.
  std::optional<StoredFile> storedWhenTold;
  for (int i = 0; i < 10; ++i) {
    write(file, std::to_string(i));
    savePersistentFolderSoon();
    if (i == 4)
      whenPersistentFolderSaved([&](Status s) {
        told += s ? 1 : 100;
        storedWhenTold.emplace(file.string());
      });
  }
  ASSERT_TRUE(waitUntil([&] { return told > 0; }, 10)) << "the saves never ended";
  EXPECT_EQ(told, 1);
  // Every write came before the first save could start: that save holds the last.
  EXPECT_EQ(storedWhenTold->take(), "9");
}

}  // namespace
}  // namespace qm::test::web
