#pragma once

#include <algorithm>

namespace qm {

// The viewer's heavy work (tracking, decoding, encoding) shares a budget of threads sized
// for a phone rather than one for every core of the machine; --threads changes it.
inline constexpr int kDefaultThreadBudget = 4;
// OpenCV's share of a budget, the calling thread included: the tracker's matching and pose.
inline int openCvThreadsFor(int budget) { return std::clamp(budget / 2, 1, 2); }

// The quillmark command-line tool; returns the process exit code.
int runCli(int argc, char** argv);

}  // namespace qm
