#include "platform/Files.h"
#include "platform/Log.h"
#include "browser/net/FetchHttpClient.h"
#include "browser/pictures/StbPictures.h"
#include "browser/store/PersistentFolder.h"
#include "browser/store/WebFiles.h"
#include "web/support/StoredFile.h"
#include "web/support/WebTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test::web {
namespace {

namespace fs = std::filesystem;

// A visit closed mid-download: half a marker picture in the data folder's temporaries and
// half a package in a subfolder's, both saved to the browser's storage by a write meanwhile.
TEST(WebFiles, removesWhatAnInterruptedVisitLeftInTheTemporariesFromMemoryAndStorage) {
  const fs::path folder = fs::path(dataFolder()) / "platform";
  const std::vector<fs::path> left{folder / kTemporariesFolder / "Ab12Cd",
                                   folder / "packages" / kTemporariesFolder / "xYz123"};
  const fs::path kept = folder / "packages" / "cube-1.package";
  if (pageLoad() == 1) {
    for (const fs::path& path : {left[0], left[1], kept}) {
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << "half of it";
    }
    savePersistentFolderSoon();
    ASSERT_TRUE(folderSaved());
    for (const fs::path& path : left) ASSERT_EQ(storedFile(path), "half of it") << path << " was never stored";
    return;
  }
  for (const fs::path& path : left) ASSERT_TRUE(fs::exists(path)) << path << " was not read back from storage";

  // The sweep the platform makes at start, with no other save due: the earlier tests' ones
  // are done first.
  ASSERT_TRUE(folderSaved());
  WebFiles files(folder.string());
  DebugLog log;
  std::vector<std::string> lines;
  log.addSink([&lines](std::string_view line) { lines.emplace_back(line); });
  files.removeLeftTemporaries(log);
  EXPECT_EQ(lines, std::vector<std::string>{"Removed 2 temporary files an interrupted run left in the data folder"});
  for (const fs::path& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(kept));

  ASSERT_TRUE(folderSaved());
  for (const fs::path& path : left) EXPECT_EQ(storedFile(path), std::nullopt) << path << " is still stored";
  EXPECT_EQ(storedFile(kept), "half of it");
}

// The removal of a cancelled download's temporary reaches the browser's storage, where a
// save while the body came had put it.
TEST(FetchHttpClient, aCancelledDownloadLeavesNoTemporaryInStorage) {
  StbPictures pictures;
  WebFiles files(dataFolder() + "/cancelled");
  FetchHttpClient http(pictures, files);
  ASSERT_TRUE(files.createFolder(files.dataFolder()));
  const fs::path temporaries = fs::path(files.dataFolder()) / kTemporariesFolder;
  // One byte every half second: the download is under way for as long as the test needs.
  HttpRequest request = http.getFile(serverUrl() + "faults/trickle", files.dataFolder() + "/clip.mp4");
  std::optional<fs::path> temporary;
  ASSERT_TRUE(waitUntil([&] {
    if (fs::is_directory(temporaries))
      for (const auto& entry : fs::directory_iterator(temporaries))
        if (entry.file_size() > 0) temporary = entry.path();
    return temporary.has_value();
  }, 10, [&] { http.poll(); })) << "no byte came";
  savePersistentFolderSoon();
  ASSERT_TRUE(folderSaved());
  ASSERT_TRUE(storedFile(*temporary)) << "the save did not store the temporary";

  request.cancel();
  http.poll();
  EXPECT_FALSE(fs::exists(*temporary));
  ASSERT_TRUE(folderSaved());
  EXPECT_EQ(storedFile(*temporary), std::nullopt) << "the removal did not reach storage";
}

}  // namespace
}  // namespace qm::test::web
