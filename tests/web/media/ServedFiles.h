#pragma once
// The files the browser tests' players read: the browser's own files service over a folder
// of its own in the page's data folder, filled from the loopback server's routes.
//
//   ServedFiles served;
//   const std::string clip = served.fetch("/media/colours.webm");  // its path in the folder
//   WebVideoPlayer player(log, served.files(), "video player");

#include "browser/store/WebFiles.h"

#include <string>

namespace qm::test::web {

class ServedFiles {
 public:
  ServedFiles();
  ServedFiles(const ServedFiles&) = delete;
  ServedFiles& operator=(const ServedFiles&) = delete;
  ~ServedFiles();

  WebFiles& files() { return files_; }
  const std::string& folder() const { return files_.dataFolder(); }
  // Fetches route from the server into the folder, named after its last part; the path,
  // or "" with a failure of the test that asked.
  std::string fetch(const std::string& route);

 private:
  WebFiles files_;
};

}  // namespace qm::test::web
