#pragma once
// Files on the local disk, under the application's data folder. A path that is not
// absolute is taken inside the data folder.
//
// writeAll is atomic: the data goes to a temporary file in the folder of temporaries beside
// the target, is synced, and is renamed over the target; the folder is synced so the rename
// survives a power cut. If any step fails the temporary is removed and the old file is left
// as it was.

#include "engine/Result.h"
#include "platform/Files.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class DesktopFiles final : public Files {
 public:
  // The data folder: override when it is not empty, else $XDG_DATA_HOME/quillmark, else
  // $HOME/.local/share/quillmark. Created when missing.
  static Result<std::string> resolveDataFolder(const std::string& override = {});

  // projectDataFolder: where the project's own data lives when running as the Windows
  // editor; empty means the data folder.
  explicit DesktopFiles(std::string dataFolder, std::string projectDataFolder = {});

  const std::string& dataFolder() const override { return dataFolder_; }
  std::string projectDataFolder() const override;

  bool exists(const std::string& path) const override;
  bool isFile(const std::string& path) const override;
  std::optional<std::string> readAll(const std::string& path) const override;
  Status writeAll(const std::string& path, std::string_view data) override;
  bool remove(const std::string& path) override;
  // Creates the folder and any missing parents; fine when it already exists.
  Status createFolder(const std::string& path) override;

  // Removes the temporary files that writers stopped part-way (a run that was killed)
  // left in folder and below it: the files in its folders of temporaries (see
  // TemporaryFiles.h), and nothing else. Only for a folder that nothing is writing in yet.
  struct Sweep {
    std::vector<std::string> removed;   // paths
    std::vector<std::string> failures;  // what could not be removed or listed, and why
  };
  static Sweep removeLeftTemporaries(const std::string& folder);

 private:
  std::string resolve(const std::string& path) const;

  std::string dataFolder_;
  std::string projectDataFolder_;
};

}  // namespace qm
