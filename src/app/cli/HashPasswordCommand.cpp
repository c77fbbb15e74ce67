#include "app/cli/HashPasswordCommand.h"

#include "shell/AdminPassword.h"

#include <CLI/CLI.hpp>

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace qm {
namespace {

// Room for the whole line from the start, so that no copy of the password is left behind
// in memory given back by a reallocation.
constexpr std::size_t kMaxPasswordBytes = 1024;

// Echo off while the password is typed, and back on however the reading ends.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~NoEcho() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// One line from fd, without its line end, into password; an error text when it fails.
std::optional<std::string> readLine(int fd, std::string& password) {
  password.reserve(kMaxPasswordBytes + 1);
  for (;;) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot read standard input: ") + std::strerror(errno);
    if (n == 0 || c == '\n') break;
    if (password.size() == kMaxPasswordBytes)
      return "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
    password.push_back(c);
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return std::nullopt;
}

}  // namespace

void addHashPasswordCommand(CLI::App& app) {
  app.add_subcommand("hash-password",
                     "Make the administrator password setting: reads the password from standard input and prints "
                     "its hash for --admin-password-hash or QUILLMARK_ADMIN_PASSWORD_HASH");
}

int runHashPassword() {
  std::string password;
  std::optional<std::string> failure;
  if (isatty(STDIN_FILENO)) {
    std::cerr << "Password: " << std::flush;
    NoEcho quiet(STDIN_FILENO);
    failure = readLine(STDIN_FILENO, password);
  } else {
    failure = readLine(STDIN_FILENO, password);
  }
  if (!failure && password.empty()) failure = "the password is empty";
  std::optional<std::string> hash;
  if (!failure) {
    hash = makeAdminPasswordHash(password);
    if (!hash) failure = "the password could not be hashed (out of memory?)";
  }
  wipePassword(password);
  if (failure) {
    std::cerr << "quillmark hash-password: " << *failure << "\n";
    return 1;
  }
  std::cout << *hash << "\n";
  return 0;
}

}  // namespace qm
