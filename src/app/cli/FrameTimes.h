#pragma once
// What whole frames cost over a run of the viewer, for the summaries of demo and run: the
// viewer's frame, its composition and the encoding of the picture it made.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qm {

struct FrameTimes {
  double medianMs = 0;
  double p95Ms = 0;
  double p99Ms = 0;

  // The times of every frame, in milliseconds, in any order.
  static FrameTimes of(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double share) {
      return ms[std::min(ms.size() - 1, static_cast<std::size_t>(share * (ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.95), at(0.99)};
  }

  // "median 12.1 ms, 95th percentile 20.4 ms, 99th percentile 31.0 ms"
  std::string text() const {
    char line[128];
    std::snprintf(line, sizeof line, "median %.1f ms, 95th percentile %.1f ms, 99th percentile %.1f ms", medianMs,
                  p95Ms, p99Ms);
    return line;
  }
};

}  // namespace qm
