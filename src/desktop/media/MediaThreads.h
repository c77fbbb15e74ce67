#pragma once
// The threads the desktop's video work may take, sized for a phone's few cores: every
// decoder and encoder gets a small fixed count rather than one per core of the machine,
// which on a workstation would be dozens of threads and hundreds of megabytes of buffers.

#include <algorithm>

namespace qm {

struct MediaThreads {
  int camera = 2;   // the camera's decoder: a second thread decodes the next frame while the frame runs
  int content = 1;  // each content video's decoder, on its own reading thread already
  int encoder = 2;  // the H.264 encoder of a recording or a headless run

  // The video work's share of a budget of threads for the viewer's heavy work: one core
  // decodes and encodes on the threads that ask, two or more let the camera's decoder run
  // ahead, and the encoder takes half the budget, at most 4.
  static MediaThreads forBudget(int threads) {
    threads = std::max(1, threads);
    return {threads >= 2 ? 2 : 1, 1, std::clamp(threads / 2, 1, 4)};
  }
};

}  // namespace qm
