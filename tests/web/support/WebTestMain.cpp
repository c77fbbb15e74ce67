// The main of every browser test program: loads the persistent data folder, runs the tests,
// waits until what they wrote is saved, and ends with the line run_gtest.py waits for.

#include "web/support/WebTest.h"

#include "browser/store/PersistentFolder.h"

#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace qm::test::web {
namespace {

int gLoad = 1;
std::string gServerUrl;
Status gFolderLoad = Status::success();

// Waits for a callback of the persistent folder.
Status await(void (*ask)(std::function<void(Status)>), const char* what) {
  std::optional<Status> result;
  ask([&](Status s) { result = std::move(s); });
  if (!waitUntil([&] { return result.has_value(); }, 30)) return Error{std::string(what) + " did not end in 30 s"};
  return *result;
}

}  // namespace

int pageLoad() { return gLoad; }

const std::string& dataFolder() {
  static const std::string kFolder = "/data";
  return kFolder;
}

const std::string& serverUrl() { return gServerUrl; }

const Status& folderLoad() { return gFolderLoad; }

Status folderSaved() { return await(whenPersistentFolderSaved, "Saving the data folder"); }

bool waitUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& eachTurn) {
  const double end = emscripten_get_now() + seconds * 1000;
  while (!done()) {
    if (emscripten_get_now() > end) return false;
    emscripten_sleep(1);
    if (eachTurn) eachTurn();
  }
  return true;
}

}  // namespace qm::test::web

int main(int argc, char** argv) {
  using namespace qm::test::web;
  testing::InitGoogleTest(&argc, argv);
  // What the page adds after GoogleTest's own flags.
  bool folderMayFail = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--qm-load=", 10) == 0) gLoad = std::atoi(argv[i] + 10);
    if (std::strncmp(argv[i], "--qm-server=", 12) == 0) gServerUrl = argv[i] + 12;
    if (std::strcmp(argv[i], "--qm-folder-may-fail") == 0) folderMayFail = true;
  }
  gFolderLoad = await([](std::function<void(qm::Status)> ready) { qm::loadPersistentFolder(dataFolder(), std::move(ready)); },
                      "Loading the data folder");
  if (!gFolderLoad && !folderMayFail) {
    std::printf("QM-WEB-TEST crashed: %s\n", gFolderLoad.error().c_str());
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  // Where the load failed, nothing can be saved: the tests said what they expect of that.
  qm::Status saved = folderSaved();
  const bool kept = saved || !gFolderLoad;
  if (!kept) std::printf("%s\n", saved.error().c_str());
  std::fflush(stdout);
  std::printf("QM-WEB-TEST exit %d\n", result != 0 ? result : kept ? 0 : 1);
  std::fflush(stdout);
  return result;
}
