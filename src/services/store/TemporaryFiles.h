#pragma once
// Where the file writers make a file until it is whole: a folder of their own beside
// the final name (kTemporariesFolder), under a short random name. A cached file can never
// be taken for one, whatever a URL calls it, and a name of any length still fits, since
// the temporary's name does not grow with it. Beside, so that the rename into place stays
// within one file system.

#include <string>

namespace qm {

struct TemporaryFile {
  int fd = -1;       // open for writing; -1 when it could not be made (errno says why)
  std::string path;  // empty when it could not be made
};

// Makes the folder of temporaries beside finalPath when missing, and a new empty file in
// it whose name ends with suffix (a video container is chosen by its extension).
TemporaryFile openTemporaryBeside(const std::string& finalPath, const std::string& suffix = {});

}  // namespace qm
