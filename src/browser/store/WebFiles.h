#pragma once
// Files in the browser: the data folder is a persistent folder (PersistentFolder.h) of
// emscripten's file system, loaded from IndexedDB before the viewer starts, and written
// as on the desktop (PosixFiles.h: whole files only, through the folder of temporaries).
// Every change asks for the folder to be saved; the saves coalesce.

#include "services/store/PosixFiles.h"

#include <string>
#include <utility>

namespace qm {

class WebFiles final : public PosixFiles {
 public:
  // dataFolder: the folder given to loadPersistentFolder.
  explicit WebFiles(std::string dataFolder) : PosixFiles(std::move(dataFolder)) {}

 private:
  void changed() override;
};

}  // namespace qm
