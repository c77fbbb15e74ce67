#pragma once

namespace qm {

// The quillmark command-line tool; returns the process exit code.
int runCli(int argc, char** argv);

}  // namespace qm
