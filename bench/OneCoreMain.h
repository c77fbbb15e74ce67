#pragma once
// The main of a benchmark program whose figures are of one core: OpenCV keeps all its work
// on the calling thread.
#include "baselines/OpenCvThreads.h"

#include <benchmark/benchmark.h>

namespace qm::bench {

inline int runOnOneCore(int argc, char** argv) {
  setOpenCvThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qm::bench
