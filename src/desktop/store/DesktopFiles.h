#pragma once
// Files on the local disk, under the application's data folder (see PosixFiles.h for
// what every write promises). Every write, sync and rename goes through DiskFaults, so
// that a test can make any of them fail.

#include "engine/Result.h"
#include "services/store/PosixFiles.h"

#include <optional>
#include <string>
#include <string_view>

namespace qm {

class DesktopFiles final : public PosixFiles {
 public:
  // The data folder: override when it is not empty, else $XDG_DATA_HOME/quillmark, else
  // $HOME/.local/share/quillmark. Created when missing.
  static Result<std::string> resolveDataFolder(const std::string& override = {});

  // projectDataFolder: where the project's own data lives when running as the Windows
  // editor; empty means the data folder.
  explicit DesktopFiles(std::string dataFolder, std::string projectDataFolder = {});

  std::string projectDataFolder() const override;

 private:
  ssize_t writeSome(int fd, const void* data, std::size_t size, std::string_view path) override;
  int syncFile(int fd, std::string_view path) override;
  int renameFile(const char* from, const char* to) override;

  std::string projectDataFolder_;
};

}  // namespace qm
