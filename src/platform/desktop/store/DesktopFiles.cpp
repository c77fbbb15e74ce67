/*
 * Reads, writes and removes files on disk, taking relative paths inside one data folder.
 * resolveDataFolder picks and creates that folder and gives its absolute path; resolve then maps
 * the paths handed to the reading and writing methods. A write goes to a temporary file that is
 * synced and renamed over the target, so a reader finds either the old contents or the new.
 * Temporaries left by a run that ended early are cleared by removeLeftTemporaries.
 */
#include "platform/desktop/store/DesktopFiles.h"

#include "platform/TemporaryFiles.h"
#include "platform/desktop/store/DiskFaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string errnoText(int e) { return std::strerror(e); }

// mkdir -p with mode for each folder it makes. The umask still applies.
Status makeFolders(const std::string& folder, mode_t mode) {
  std::string sofar;
  for (const auto& part : fs::path(folder)) {
    sofar = (fs::path(sofar) / part).string();
    if (part == "/" || part.empty()) continue;
    // EEXIST is also the answer for a plain file of that name, so the stat decides. It follows
    // links, so a link to a folder passes.
    if (::mkdir(sofar.c_str(), mode) == 0 || errno == EEXIST) {
      struct stat st{};
      if (::stat(sofar.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Error{"Cannot create folder " + folder + ": " + sofar + " is not a folder"};
      continue;
    }
    return Error{"Cannot create folder " + folder + ": " + errnoText(errno)};
  }
  return Status::success();
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return home;
  // pw's strings point into this buffer, so the folder is copied into the returned string before
  // the buffer goes.
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

// The mode a new file gets from open(2): mkstemp makes its file 0600 whatever the umask.
mode_t newFileMode() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) {
      // The value is octal and follows the six characters of "Umask:"; strtoul skips the white
      // space between. A mask of 0022 gives 0666 & ~022 = 0644.
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      break;
    }
  }
  return 0666 & ~mask;
}

// One write may take only part of the data, so the loop drops what was taken and goes on with the
// rest. On false, errno still holds the reason for the caller's message.
bool writeFully(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = DiskFaults::write(fd, data.data(), data.size(), path);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Result<std::string> DesktopFiles::resolveDataFolder(const std::string& override) {
  std::string folder;
  if (!override.empty()) {
    folder = override;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    folder = std::string(xdg) + "/quillmark";
  } else if (std::string home = homeFolder(); !home.empty()) {
    folder = home + "/.local/share/quillmark";
  } else {
    return Error{"Cannot find a data folder: neither XDG_DATA_HOME nor HOME is set"};
  }
  // Relative paths below are taken inside this folder, so it must not move with the
  // working folder.
  std::error_code ec;
  // Normalising is textual: "/a/b/../c/" becomes "/a/c/", and the loop below then drops the last
  // slash, though a bare "/" stays.
  fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  if (ec) return Error{"Cannot find the data folder " + folder + ": " + ec.message()};
  folder = absolute.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The data folder holds the user's own state: nobody else needs to read it.
  if (Status made = makeFolders(folder, 0700); !made) return Error{made.error()};
  return folder;
}

DesktopFiles::DesktopFiles(std::string dataFolder, std::string projectDataFolder)
    : dataFolder_(std::move(dataFolder)), projectDataFolder_(std::move(projectDataFolder)) {}

std::string DesktopFiles::projectDataFolder() const {
  return projectDataFolder_.empty() ? dataFolder_ : projectDataFolder_;
}

// With the data folder "/d", "x/y" becomes "/d/x/y" and "/x/y" stays. An empty path stays empty
// and does not turn into the data folder itself.
std::string DesktopFiles::resolve(const std::string& path) const {
  if (path.empty() || path.front() == '/') return path;
  return (fs::path(dataFolder_) / path).string();
}

// A folder counts as existing too; isFile accepts regular files only.
bool DesktopFiles::exists(const std::string& path) const {
  struct stat st{};
  return ::stat(resolve(path).c_str(), &st) == 0;
}

bool DesktopFiles::isFile(const std::string& path) const {
  struct stat st{};
  return ::stat(resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> DesktopFiles::readAll(const std::string& path) const {
  const int fd = ::open(resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  // Opening a folder for reading succeeds, so the type is checked on the open descriptor.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  // The size is only a hint: the loop reads until read returns 0, so a file that has grown since
  // is still read to its end.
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

Status DesktopFiles::writeAll(const std::string& path, std::string_view data) {
  const std::string target = resolve(path);
  const fs::path p(target);
  const std::string name = p.filename().string();
  // A path ending in a slash has an empty file name and is refused here.
  if (name.empty() || name == "." || name == "..") return Error{"Cannot write " + target + ": not a file name"};
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");

  TemporaryFile made = openTemporaryBeside(target);
  if (made.fd < 0) return Error{"Cannot create a temporary file for " + target + ": " + errnoText(errno)};
  int fd = made.fd;
  const std::string temporary = made.path;

  // errno is saved first, because close and unlink may overwrite it before the message is built.
  auto fail = [&](const std::string& what) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return Error{what + " " + target + ": " + errnoText(e)};
  };

  struct stat old{};
  // The rename puts a new file in the old one's place, so the old permissions are carried over: a
  // 0600 file stays 0600.
  const mode_t mode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : newFileMode();
  if (::fchmod(fd, mode) != 0) return fail("Cannot set the permissions of");
  if (!writeFully(fd, data, target)) return fail("Cannot write");
  // The contents must reach the disk before the rename, or a power cut could leave the target's
  // name on incomplete data.
  if (DiskFaults::sync(fd, target) != 0) return fail("Cannot sync");
  const int closed = ::close(fd);
  // Tells fail that the descriptor is closed already, so that it is not closed twice.
  fd = -1;
  if (closed != 0) return fail("Cannot write");
  if (DiskFaults::rename(temporary.c_str(), target.c_str()) != 0) return fail("Cannot replace");

  // Without this the new name may not be on disk yet, and a power cut would bring back
  // the old file (or none).
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // By now the rename has happened: an error from here means the new contents are in place but may
  // not survive a power cut.
  if (dir < 0 || DiskFaults::sync(dir, target) != 0) {
    const int e = errno;
    if (dir >= 0) ::close(dir);
    return Error{"Wrote " + target + " but cannot sync its folder: " + errnoText(e)};
  }
  ::close(dir);
  return Status::success();
}

bool DesktopFiles::remove(const std::string& path) {
  // A path that is already absent counts as removed.
  return std::remove(resolve(path).c_str()) == 0 || errno == ENOENT;
}

// Unlike the data folder's 0700, the umask alone limits who may use these folders.
Status DesktopFiles::createFolder(const std::string& path) { return makeFolders(resolve(path), 0777); }

DesktopFiles::Sweep DesktopFiles::removeLeftTemporaries(const std::string& folder) {
  // Everything in a folder of temporaries is a writer's, and no cached name reaches in
  // there: what is left in one belongs to a run that ended part-way.
  Sweep sweep;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, so one entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || it->path().parent_path().filename() != kTemporariesFolder) continue;
    const std::string path = it->path().string();
    if (::unlink(path.c_str()) == 0) sweep.removed.push_back(path);
    else if (errno != ENOENT) sweep.failures.push_back("cannot remove " + path + ": " + errnoText(errno));
  }
  if (ec) sweep.failures.push_back("cannot look through " + folder + ": " + ec.message());
  return sweep;
}

}  // namespace qm
