/*
 * Makes a uniquely named file in the temporaries folder beside a final path; the caller must close
 * its descriptor and rename or unlink it.
 */
#include "services/store/TemporaryFiles.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace qm {

TemporaryFile openTemporaryBeside(const std::string& finalPath, const std::string& suffix) {
  const std::filesystem::path parent = std::filesystem::path(finalPath).parent_path();
  const std::string folder = (parent.empty() ? std::filesystem::path(".") : parent) / kTemporariesFolder;
  // Only this program writes or reads what is in there.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  TemporaryFile t;
  t.path = folder + "/XXXXXX" + suffix;
  // The six X are replaced inside path itself; the suffix length, 4 for ".mp4", tells where they
  // end.
  t.fd = ::mkostemps(t.path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (t.fd < 0) t.path.clear();
  return t;
}

}  // namespace qm
