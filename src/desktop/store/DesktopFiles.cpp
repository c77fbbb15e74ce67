#include "desktop/store/DesktopFiles.h"

#include "desktop/store/DiskFaults.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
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
  fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  if (ec) return Error{"Cannot find the data folder " + folder + ": " + ec.message()};
  folder = absolute.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The data folder holds the user's own state: nobody else needs to read it.
  if (Status made = makeFolders(folder, 0700); !made) return Error{made.error()};
  return folder;
}

DesktopFiles::DesktopFiles(std::string dataFolder, std::string projectDataFolder)
    : PosixFiles(std::move(dataFolder)), projectDataFolder_(std::move(projectDataFolder)) {}

std::string DesktopFiles::projectDataFolder() const {
  return projectDataFolder_.empty() ? dataFolder() : projectDataFolder_;
}

ssize_t DesktopFiles::writeSome(int fd, const void* data, std::size_t size, std::string_view path) {
  return DiskFaults::write(fd, data, size, path);
}

int DesktopFiles::syncFile(int fd, std::string_view path) { return DiskFaults::sync(fd, path); }

int DesktopFiles::renameFile(const char* from, const char* to) { return DiskFaults::rename(from, to); }

}  // namespace qm
