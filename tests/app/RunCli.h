#pragma once
// Runs the quillmark tool in this process, as a shell would, keeping what it prints.

#include "app/cli/Cli.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace qm::test {

struct CliRun {
  int code;
  std::string out;
};

inline CliRun runQuillmark(std::vector<std::string> args) {
  args.insert(args.begin(), "quillmark");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream out;
  auto* old = std::cout.rdbuf(out.rdbuf());
  const int code = runCli(static_cast<int>(argv.size()), argv.data());
  std::cout.rdbuf(old);
  return {code, out.str()};
}

}  // namespace qm::test
