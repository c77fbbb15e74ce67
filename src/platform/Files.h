#pragma once
// Files of the data folder. Writes never leave a half-written file under the final name.

#include "engine/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The folder, inside each folder that files are written to, that holds files until they
// are whole. It is one of the system's own names: no cached file may take it.
inline constexpr const char* kTemporariesFolder = ".temporaries";

class Files {
 public:
  virtual ~Files() = default;

  // The application's persistent data folder (created when missing).
  virtual const std::string& dataFolder() const = 0;
  // The folder of the project's own data, used when the device reports the Windows
  // editor; on a device it is the data folder itself.
  virtual std::string projectDataFolder() const { return dataFolder(); }

  // Whether anything (a file, a folder) has that name.
  virtual bool exists(const std::string& path) const = 0;
  // Whether a regular file has that name: what a cached file must be.
  virtual bool isFile(const std::string& path) const = 0;
  virtual std::optional<std::string> readAll(const std::string& path) const = 0;
  // Writes to a temporary file in the folder of temporaries beside path and renames it
  // over path once complete.
  virtual Status writeAll(const std::string& path, std::string_view data) = 0;
  // True when the file is gone afterwards (also when it never existed).
  virtual bool remove(const std::string& path) = 0;
  virtual Status createFolder(const std::string& path) = 0;
};

}  // namespace qm
