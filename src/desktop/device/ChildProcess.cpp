/*
 * Launches other programs and follows them to their end, collecting their standard output through
 * a pipe when asked. start wraps spawnProgram and keeps the reading end of the pipe. poll looks
 * without blocking and wait blocks; both hand the status they get to ended. Once done_ is set the
 * child has been reaped, and its pid must not be waited for or signalled again, since the system
 * may reuse the number.
 */
#include "desktop/device/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace qm {

Result<pid_t> spawnProgram(const std::vector<std::string>& argv, int stdoutFd) {
  assert(!argv.empty());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The program must not read the viewer's terminal, nor keep its files and sockets open
  // for as long as it (or what it starts, a browser) runs.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  // Actions run in the order they were added: the dup2 must come before this, which closes
  // stdoutFd along with everything above stderr.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Blocked and ignored signals survive an exec, so the mask is emptied and all signals are set
  // back to their defaults.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Its own session: a Ctrl-C that ends the viewer leaves the user's programs alone.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  // posix_spawnp wants writable, null-terminated arguments. cargs points into this copy, which
  // must stay unchanged until the call returns.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = -1;
  // The error comes back as the return value, not in errno.
  const int rc = posix_spawnp(&pid, cargs[0], &actions, &attributes, cargs.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Error{std::strerror(rc)};
  return pid;
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const std::vector<std::string>& argv, bool captureOutput) {
  if (argv.empty() || argv[0].empty()) return Error{"no program to start"};
  int pipeFds[2] = {-1, -1};
  if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) return Error{std::string("cannot make a pipe: ") + std::strerror(errno)};

  const Result<pid_t> pid = spawnProgram(argv, captureOutput ? pipeFds[1] : -1);
  // The child has its own copy of the writing end. If this one stayed open, reading would never
  // reach the end of the output.
  if (captureOutput) close(pipeFds[1]);
  if (!pid) {
    if (captureOutput) close(pipeFds[0]);
    return Error{"cannot start '" + argv[0] + "': " + pid.error()};
  }
  std::unique_ptr<ChildProcess> p(new ChildProcess());
  p->pid_ = *pid;
  if (captureOutput) {
    p->outFd_ = pipeFds[0];
    // Reading must not block, or poll would stall its caller while the program is silent.
    fcntl(p->outFd_, F_SETFL, fcntl(p->outFd_, F_GETFL) | O_NONBLOCK);
  }
  return p;
}

// The poll comes first so that a program that has already ended is reaped, not signalled.
ChildProcess::~ChildProcess() {
  if (!done_ && pid_ > 0 && !poll()) {
    kill(pid_, SIGTERM);
    wait();
  }
  if (outFd_ >= 0) close(outFd_);
}

// Empties the pipe of what is there now. A read of 0 means that every writer has closed it, so the
// descriptor is closed and later calls return at once.
void ChildProcess::readOutput() {
  if (outFd_ < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(outFd_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      close(outFd_);
      outFd_ = -1;
    }
    return;  // EAGAIN: nothing more for now
  }
}

void ChildProcess::ended(int status) {
  done_ = true;
  if (WIFEXITED(status)) {
    exitStatus_ = WEXITSTATUS(status);
  } else {
    exitStatus_ = -1;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  // The output the program wrote before it ended is all in the pipe by now.
  readOutput();
}

bool ChildProcess::poll() {
  if (done_) return true;
  readOutput();
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  // With WNOHANG a result of 0 means the child is still running, and neither branch applies.
  if (r == pid_) ended(status);
  if (r < 0) {  // not our child any more: nothing to wait for
    done_ = true;
    exitStatus_ = -1;
  }
  return done_;
}

void ChildProcess::wait() {
  if (done_) return;
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r == pid_) {
    ended(status);
  } else {
    done_ = true;
    exitStatus_ = -1;
  }
}

// A program that returns 3 gives "exit status 3"; one killed by signal 15 has exitStatus_ -1 and
// gives "signal 15".
std::string ChildProcess::howItEnded() const {
  if (exitStatus_ >= 0) return "exit status " + std::to_string(exitStatus_);
  return "signal " + std::to_string(signal_);
}

}  // namespace qm
