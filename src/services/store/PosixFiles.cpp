/*
 * Carries out file operations with POSIX calls, after resolve has put relative paths under the
 * data folder. A write fills a file from openTemporaryBeside and moves it over the target; its
 * writing, syncing and renaming go through virtual calls that a subclass can replace. Those steps
 * report failure through errno, so it must be read before another call can change it. The target's
 * folder must exist before a write, since only the folder of temporaries is made on the way.
 */
#include "services/store/PosixFiles.h"

#include "services/store/TemporaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string errnoText(int e) { return std::strerror(e); }

// The mode a new file gets from open(2): mkstemp makes its file 0600 whatever the umask.
mode_t newFileMode() {
  // Asking umask(2) for the mask also sets it, for every thread at once, so it is read from
  // Linux's /proc instead. Where that file or its Umask line is absent, 022 stands and new files
  // get 0644.
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) {
      // The value is octal: "Umask: 0027" gives 027, and 0666 & ~027 is 0640.
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      break;
    }
  }
  return 0666 & ~mask;
}

}  // namespace

bool PosixFiles::writeFully(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    // write may take only part of the data, so the loop offers the rest again until nothing is
    // left.
    const ssize_t n = writeSome(fd, data.data(), data.size(), path);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Status makeFolders(const std::string& folder, mode_t mode) {
  std::string sofar;
  for (const auto& part : fs::path(folder)) {
    // "/a/b" is built up as "/", "/a", "/a/b"; the root and the empty part after a trailing slash
    // need no mkdir.
    sofar = (fs::path(sofar) / part).string();
    if (part == "/" || part.empty()) continue;
    if (::mkdir(sofar.c_str(), mode) == 0 || errno == EEXIST) {
      // EEXIST is also what mkdir gives when a plain file has the name, so the type is checked.
      // stat follows links, so a link to a folder passes.
      struct stat st{};
      if (::stat(sofar.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Error{"Cannot create folder " + folder + ": " + sofar + " is not a folder"};
      continue;
    }
    return Error{"Cannot create folder " + folder + ": " + errnoText(errno)};
  }
  return Status::success();
}

PosixFiles::PosixFiles(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}

ssize_t PosixFiles::writeSome(int fd, const void* data, std::size_t size, std::string_view) {
  return ::write(fd, data, size);
}

int PosixFiles::syncFile(int fd, std::string_view) { return ::fsync(fd); }

int PosixFiles::renameFile(const char* from, const char* to) { return ::rename(from, to); }

std::string PosixFiles::resolve(const std::string& path) const {
  if (path.empty() || path.front() == '/') return path;
  return (fs::path(dataFolder_) / path).string();
}

bool PosixFiles::exists(const std::string& path) const {
  struct stat st{};
  return ::stat(resolve(path).c_str(), &st) == 0;
}

bool PosixFiles::isFile(const std::string& path) const {
  struct stat st{};
  return ::stat(resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> PosixFiles::readAll(const std::string& path) const {
  const int fd = ::open(resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  // Checking the open descriptor rather than the path means the file checked is the file read,
  // even if another is renamed over it meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  // The size is only a reservation; reading goes on to the end of the file, whatever its length by
  // then.
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

Status PosixFiles::writeAll(const std::string& path, std::string_view data) {
  const std::string target = resolve(path);
  const fs::path p(target);
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return Error{"Cannot write " + target + ": not a file name"};
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");

  TemporaryFile made = openTemporaryBeside(target);
  if (made.fd < 0) return Error{"Cannot create a temporary file for " + target + ": " + errnoText(errno)};
  int fd = made.fd;
  const std::string temporary = made.path;

  auto fail = [&](const std::string& what) {
    // Saved first, because close and unlink may overwrite the errno that tells what failed.
    const int e = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return Error{what + " " + target + ": " + errnoText(e)};
  };

  struct stat old{};
  // The rename puts a new file in the old one's place, so the old permission bits are copied to it
  // beforehand or they would be lost.
  const mode_t mode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : newFileMode();
  if (::fchmod(fd, mode) != 0) return fail("Cannot set the permissions of");
  if (!writeFully(fd, data, target)) return fail("Cannot write");
  // Synced before the rename, or a power cut could leave the final name on a file whose data never
  // reached the disk.
  if (syncFile(fd, target) != 0) return fail("Cannot sync");
  const int closed = ::close(fd);
  // Keeps fail from closing the descriptor a second time.
  fd = -1;
  if (closed != 0) return fail("Cannot write");
  if (renameFile(temporary.c_str(), target.c_str()) != 0) return fail("Cannot replace");

  // Without this the new name may not be on disk yet, and a power cut would bring back
  // the old file (or none).
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || syncFile(dir, target) != 0) {
    // The rename is done by now, so the new content stays and there is no temporary for fail to
    // remove.
    const int e = errno;
    if (dir >= 0) ::close(dir);
    return Error{"Wrote " + target + " but cannot sync its folder: " + errnoText(e)};
  }
  ::close(dir);
  changed();
  return Status::success();
}

bool PosixFiles::remove(const std::string& path) {
  // A file that was not there counts as removed.
  const bool gone = std::remove(resolve(path).c_str()) == 0 || errno == ENOENT;
  changed();
  return gone;
}

Status PosixFiles::createFolder(const std::string& path) {
  Status made = makeFolders(resolve(path), 0777);
  if (made) changed();
  return made;
}

PosixFiles::Sweep PosixFiles::removeLeftTemporaries() {
  const std::string& folder = dataFolder_;
  // Everything in a folder of temporaries is a writer's, and no cached name reaches in
  // there: what is left in one belongs to a run that ended part-way.
  Sweep sweep;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // Only a file directly inside a folder named kTemporariesFolder is taken, at any depth below
    // the data folder.
    if (!it->is_regular_file(typeError) || it->path().parent_path().filename() != kTemporariesFolder) continue;
    const std::string path = it->path().string();
    if (::unlink(path.c_str()) == 0) sweep.removed.push_back(path);
    else if (errno != ENOENT) sweep.failures.push_back("cannot remove " + path + ": " + errnoText(errno));
  }
  // A listing error ends the walk, but what was removed before it stays in the result.
  if (ec) sweep.failures.push_back("cannot look through " + folder + ": " + ec.message());
  if (!sweep.removed.empty()) changed();
  return sweep;
}

void PosixFiles::removeLeftTemporaries(DebugLog& log) {
  const Sweep swept = removeLeftTemporaries();
  if (!swept.removed.empty())
    log.write("Removed " + std::to_string(swept.removed.size()) +
              " temporary files an interrupted run left in the data folder");
  for (const std::string& failure : swept.failures)
    log.write("<color=red>The data folder's leftover temporary files: " + failure + "</color>");
}

}  // namespace qm
