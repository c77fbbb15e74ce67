#pragma once
// How many threads OpenCV may use, for the tracker and everything else in the process
// that runs on it: 1 keeps all its work on the calling thread (benchmarks of one core);
// 0 gives back its default.

namespace qm {

void setOpenCvThreads(int threads);

}  // namespace qm
