// Frame time while a hundred downloads of 1 MB each run over loopback: the client's poll
// is the only work of the frame, and frames are paced at 60 a second, so that each poll
// meets what a real frame would find waiting in the sockets.
#include "desktop/media/OpenCvPictures.h"
#include "desktop/net/CurlHttpClient.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using namespace qm;
using SteadyClock = std::chrono::steady_clock;

constexpr int kDownloads = 100;
constexpr std::size_t kSize = 1 << 20;

void BM_FramesDuringDownloads(benchmark::State& state) {
  const bool intoFiles = state.range(0) != 0;
  test::LoopbackServer server({}, kDownloads + 8);
  server.setFile("/blob.bin", std::string(kSize, 'q'));
  test::TempFolder out;
  OpenCvPictures pictures;
  CurlHttpClient client(pictures);
  test::FrameDriver driver;
  // The poll is hooked to the start of the frame, so the timed runFrames(1) below includes it.
  driver.world().frameStarted.addListener([&] { client.poll(); });

  // Both gather over all iterations of a run, so the maximum, percentile and mean cover every
  // frame together.
  std::vector<double> frameMs;
  std::int64_t failures = 0;
  for (auto _ : state) {
    std::vector<HttpRequest> requests;
    for (int i = 0; i < kDownloads; ++i) {
      const std::string url = server.url("/blob.bin?n=" + std::to_string(i));
      requests.push_back(intoFiles ? client.getFile(url, (out / ("blob" + std::to_string(i))).string())
                                   : client.get(url));
    }
    auto next = SteadyClock::now();
    while (client.activeCount() > 0) {
      // The deadline advances from the previous deadline, not from the present time. After a 40 ms
      // frame the next two deadlines have already passed, so those frames start without sleeping
      // until the schedule is caught up.
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
      // Timing starts after the sleep, which keeps the pacing out of the frame time.
      const auto begin = SteadyClock::now();
      driver.runFrames(1);
      frameMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count());
    }
    for (const HttpRequest& r : requests) failures += r.failed() ? 1 : 0;
  }
  std::sort(frameMs.begin(), frameMs.end());
  const auto frames = static_cast<double>(frameMs.size());
  state.counters["maxFrameMs"] = frameMs.empty() ? 0 : frameMs.back();
  // Needs the sorted order; the index is rounded down: 200 frames give 0.99 * 199 = 197.01, so
  // element 197, the third largest.
  state.counters["p99FrameMs"] = frameMs.empty() ? 0 : frameMs[static_cast<std::size_t>(0.99 * (frames - 1))];
  state.counters["meanFrameMs"] = frameMs.empty() ? 0 : std::accumulate(frameMs.begin(), frameMs.end(), 0.0) / frames;
  // Reported per iteration, whereas failures is the sum over all of them.
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["failures"] = static_cast<double>(failures);
  state.SetBytesProcessed(state.iterations() * kDownloads * static_cast<std::int64_t>(kSize));
}
// Wall time is used because the loop mostly sleeps, and a byte rate over CPU time would come out
// far too high.
BENCHMARK(BM_FramesDuringDownloads)
    ->ArgName("intoFiles")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
