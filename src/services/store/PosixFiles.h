#pragma once
// Files of a data folder on a POSIX file system: the desktop's disk, and emscripten's file
// system in the browser. A path that is not absolute is taken inside the data folder.
//
// writeAll is atomic: the data goes to a temporary file in the folder of temporaries beside
// the target, is synced, and is renamed over the target; the folder is synced so the rename
// survives a power cut. If any step fails the temporary is removed and the old file is left
// as it was.

#include "engine/Result.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// mkdir -p with mode for each folder it makes (the umask still applies); fine when the
// folder is there already, a failure when a part of it is a file.
Status makeFolders(const std::string& folder, mode_t mode);

class PosixFiles : public Files {
 public:
  explicit PosixFiles(std::string dataFolder);

  const std::string& dataFolder() const override { return dataFolder_; }
  bool exists(const std::string& path) const final;
  bool isFile(const std::string& path) const final;
  std::optional<std::string> readAll(const std::string& path) const final;
  Status writeAll(const std::string& path, std::string_view data) final;
  bool remove(const std::string& path) final;
  // Creates the folder and any missing parents; fine when it already exists.
  Status createFolder(const std::string& path) final;

  // Removes the temporary files that writers stopped part-way (a run that was killed, a
  // page that was closed) left in the data folder and below it: the files in its folders
  // of temporaries (see TemporaryFiles.h), and nothing else. Only while nothing is writing
  // in the folder yet. A removal counts as a change, as any other does.
  struct Sweep {
    std::vector<std::string> removed;   // paths
    std::vector<std::string> failures;  // what could not be removed or listed, and why
  };
  Sweep removeLeftTemporaries();
  // removeLeftTemporaries, saying in log how many it removed and what failed.
  void removeLeftTemporaries(DebugLog& log);

 protected:
  std::string resolve(const std::string& path) const;

  // The calls a write makes, each as the system call does, errno set; path names the file
  // (for a folder's sync, the folder). The desktop's fault injection takes them over.
  virtual ssize_t writeSome(int fd, const void* data, std::size_t size, std::string_view path);
  virtual int syncFile(int fd, std::string_view path);
  virtual int renameFile(const char* from, const char* to);
  // After each write, remove or new folder: where the files live in memory, they are saved.
  virtual void changed() {}

 private:
  bool writeFully(int fd, std::string_view data, const std::string& path);

  std::string dataFolder_;
};

}  // namespace qm
