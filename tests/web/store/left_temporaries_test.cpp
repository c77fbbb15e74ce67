#include "platform/Files.h"
#include "platform/web/WebPlatform.h"
#include "platform/web/net/FetchHttpClient.h"
#include "platform/web/pictures/StbPictures.h"
#include "platform/web/store/PersistentFolder.h"
#include "platform/web/store/WebFiles.h"
#include "web/support/StoredFile.h"
#include "web/support/WebTest.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace qm::test::web {
namespace {

namespace fs = std::filesystem;

// The platform's debug log reaches the page through Module.qmLogLine: kept here, from
// before the platform is made.
EM_JS(void, qm_test_keep_page_lines, (), {
  Module.qmTestLines = [];
  Module.qmLogLine = (line) => Module.qmTestLines.push(line);
});

EM_JS(int, qm_test_page_has_line, (const char* line), {
  const wanted = UTF8ToString(line);
  return Module.qmTestLines.includes(wanted) ? 1 : 0;
});

EM_JS(void, qm_test_forget_page_lines, (), {
  delete Module.qmLogLine;
  delete Module.qmTestLines;
});

// A visit closed mid-download: half a marker picture in the data folder's temporaries and
// half a package in a subfolder's, both saved to the browser's storage by a write meanwhile.
TEST(WebPlatform, removesWhatAnInterruptedVisitLeftInTheTemporariesFromMemoryAndStorage) {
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

  qm_test_keep_page_lines();
  auto platform = WebPlatform::create(WebSettings{.dataFolder = folder.string()});
  const bool told = qm_test_page_has_line("Removed 2 temporary files an interrupted run left in the data folder");
  qm_test_forget_page_lines();
  ASSERT_TRUE(platform) << platform.error();
  EXPECT_TRUE(told) << "the log does not say what was removed";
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
