// Video frames into pictures: what the one rule every player shares costs on a 1280×720
// frame (a 2560×720 file when alpha-packed), beside OpenCV's colour conversions doing the
// same work as the reference.
#include "services/media/VideoFramePicture.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

using namespace qm;

// The upper bound of randu is exclusive, so 256 lets every channel take the full byte range 0 to
// 255.
cv::Mat noiseFrame(int width, int height, int type) {
  cv::Mat frame(height, width, type);
  cv::randu(frame, 0, 256);
  return frame;
}

void BM_VideoFrame_Shared(benchmark::State& state) {
  const bool packed = state.range(0) != 0;
  const bool canvas = state.range(1) != 0;
  // Packing puts colour and alpha side by side, so the file is 2560 wide for a 1280-wide picture.
  const cv::Mat frame = noiseFrame(packed ? 2560 : 1280, 720, canvas ? CV_8UC4 : CV_8UC3);
  for (auto _ : state) {
    // The step is the row stride in bytes, not pixels: 2560 BGR pixels make 7680.
    Picture p = pictureOfVideoFrame(frame.data, frame.cols, frame.rows, static_cast<int>(frame.step),
                                    canvas ? FrameLayout::Rgba : FrameLayout::Bgr, packed);
    benchmark::DoNotOptimize(p.pixels.data());
  }
  state.SetLabel(std::string(canvas ? "canvas RGBA" : "OpenCV BGR") + (packed ? ", alpha-packed" : ""));
}
BENCHMARK(BM_VideoFrame_Shared)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

// The desktop player's conversion before the rule was shared: cvtColor and mixChannels.
void BM_VideoFrame_OpenCvReference(benchmark::State& state) {
  const bool packed = state.range(0) != 0;
  const cv::Mat bgr = noiseFrame(packed ? 2560 : 1280, 720, CV_8UC3);
  const int width = packed ? bgr.cols / 2 : bgr.cols;
  for (auto _ : state) {
    // Allocated inside the timed loop, so each pass also pays for zero-filling the buffer: 1280 *
    // 720 * 4 = 3686400 bytes when packed.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * bgr.rows * (packed ? 4 : 3));
    if (!packed) {
      // This header wraps the vector without owning it. cvtColor writes in place only because size
      // and type already match its output; a mismatch would make it allocate elsewhere and leave
      // pixels zeroed.
      cv::Mat rgb(bgr.rows, width, CV_8UC3, pixels.data());
      cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    } else {
      cv::Mat rgba(bgr.rows, width, CV_8UC4, pixels.data());
      // Fills alpha with 255 for now; mixChannels below overwrites it.
      cv::cvtColor(bgr(cv::Rect(0, 0, width, bgr.rows)), rgba, cv::COLOR_BGR2RGBA);
      cv::Mat alpha;
      cv::cvtColor(bgr(cv::Rect(width, 0, width, bgr.rows)), alpha, cv::COLOR_BGR2GRAY);
      // Source and destination channel pair: grey channel 0 goes into RGBA channel 3.
      const int intoAlpha[] = {0, 3};
      cv::mixChannels(&alpha, 1, &rgba, 1, intoAlpha, 1);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(packed ? "OpenCV BGR, alpha-packed" : "OpenCV BGR");
}
BENCHMARK(BM_VideoFrame_OpenCvReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
