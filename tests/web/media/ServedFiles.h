#pragma once
// The files the browser tests' players read: a folder of its own in the page's data folder,
// filled from the loopback server's routes, read and written through emscripten's file
// system as the viewer's data folder is.
//
//   ServedFiles files;
//   const std::string clip = files.fetch("/media/colours.webm");  // its path in the folder

#include "platform/Files.h"

#include <string>

namespace qm::test::web {

class ServedFiles final : public Files {
 public:
  ServedFiles();
  ~ServedFiles() override;

  const std::string& folder() const { return folder_; }
  // Fetches route from the server into the folder, named after its last part; the path,
  // or "" with a failure of the test that asked.
  std::string fetch(const std::string& route);

  const std::string& dataFolder() const override { return folder_; }
  bool exists(const std::string& path) const override;
  bool isFile(const std::string& path) const override;
  std::optional<std::string> readAll(const std::string& path) const override;
  Status writeAll(const std::string& path, std::string_view data) override;
  bool remove(const std::string& path) override;
  Status createFolder(const std::string& path) override;

 private:
  std::string folder_;
};

}  // namespace qm::test::web
