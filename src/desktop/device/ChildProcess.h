#pragma once
// A program started without a shell: its arguments go to it as they are, so no file name
// or URL can be read as a command. It runs in a session of its own with /dev/null as
// input and none of our other files open; what it prints can be collected. The frame loop
// polls it; nothing here blocks.

#include "engine/Result.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace qm {

// Starts argv without a shell as ChildProcess does (in a session of its own, /dev/null as
// input, none of our other files open, no signal blocked or ignored) and leaves waiting for
// it to the caller. stdoutFd, unless -1, becomes its standard output. The error is the
// system's reason alone, for the caller to place in its own line.
Result<pid_t> spawnProgram(const std::vector<std::string>& argv, int stdoutFd = -1);

class ChildProcess {
 public:
  // argv[0] is looked up in PATH unless it holds a '/'. captureOutput keeps what the
  // program writes to its standard output.
  static Result<std::unique_ptr<ChildProcess>> start(const std::vector<std::string>& argv, bool captureOutput);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A program still running is asked to end (SIGTERM) and waited for.
  ~ChildProcess();

  // True once the program has ended; reads its output as it comes.
  bool poll();
  // Blocks until the program has ended.
  void wait();
  // The exit status, or -1 when it ended by a signal. Valid once poll() is true.
  int exitStatus() const { return exitStatus_; }
  // "exit status 3" or "signal 9".
  std::string howItEnded() const;
  const std::string& output() const { return output_; }

 private:
  ChildProcess() = default;
  void readOutput();
  void ended(int status);

  pid_t pid_ = -1;
  int outFd_ = -1;
  bool done_ = false;
  int exitStatus_ = 0;
  int signal_ = 0;
  std::string output_;
};

}  // namespace qm
