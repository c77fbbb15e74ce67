// Video: what playing a 1280×720 H.264 alpha video costs the frame loop, and how much
// memory a 200 MB video takes while it downloads into the cache.
//
// The download is served by a loopback server in a child process, so that the server's
// copy of the body is not counted against the viewer.
#include "cache/manageLoaders.h"
#include "content/VideoFrameDisplay.h"
#include "content/manageVideo.h"
#include "engine/Clock.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Image.h"
#include "platform/Log.h"
#include "desktop/media/FfmpegVideoPlayer.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

// --- the clip

struct WrittenClip {
  std::string path;
  std::string codec;  // the one the encoder took
};

// Side by side: a moving picture on the left, its alpha (a soft moving disc) on the right.
void paintFrame(cv::Mat& frame, int i) {
  const int half = frame.cols / 2;
  cv::Mat colour = frame(cv::Rect(0, 0, half, frame.rows));
  cv::Mat alpha = frame(cv::Rect(half, 0, half, frame.rows));
  for (int y = 0; y < colour.rows; ++y) {
    auto* row = colour.ptr<cv::Vec3b>(y);
    for (int x = 0; x < colour.cols; ++x)
      row[x] = cv::Vec3b(static_cast<uchar>((x + 3 * i) & 255), static_cast<uchar>((y + 2 * i) & 255),
                         static_cast<uchar>((x ^ y) + i));
  }
  for (int k = 0; k < 6; ++k)
    cv::circle(colour, {(60 * k + 9 * i) % half, 120 + 80 * k}, 40, cv::Scalar(255 - 30 * k, 40 * k, 200), -1);
  alpha.setTo(cv::Scalar(0, 0, 0));
  cv::circle(alpha, {half / 2 + static_cast<int>(100 * std::sin(i * 0.1)), frame.rows / 2}, frame.rows / 3,
             cv::Scalar(255, 255, 255), -1);
  cv::GaussianBlur(alpha, alpha, {31, 31}, 0);
}

WrittenClip writeClip(const std::string& path, int width, int height, int frames, double fps) {
  for (const char* codec : {"avc1", "mp4v"}) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc(codec[0], codec[1], codec[2], codec[3]), fps,
                           cv::Size(width, height));
    if (!writer.isOpened()) continue;
    cv::Mat frame(height, width, CV_8UC3);
    for (int i = 0; i < frames; ++i) {
      paintFrame(frame, i);
      writer.write(frame);
    }
    return {path, codec};
  }
  return {};
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// Plays the clip looping on the external player, its frames shown on a plane by the
// display component, and times world.frame(). paced: frames 1/60 s apart in real time (the
// decoder works between them, as in the viewer); otherwise back to back with a new clip
// frame due in every one, so decoding and compositing sit on the frame's own path.
void BM_PlayAlphaVideo720p(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  test::TempFolder folder;
  const double fps = 30;
  const WrittenClip clip = writeClip((folder / "alpha720.mp4").string(), 1280, 720, 150, fps);
  if (clip.path.empty()) {
    state.SkipWithError("no MP4 encoder in FFmpeg");
    return;
  }
  DebugLog log;
  FfmpegVideoPlayer player(log, "video player");
  ManualClock clock;
  World world(clock);
  const double step = paced ? 1.0 / 60.0 : 1.0 / fps;
  world.frameStarted.addListener([&] { player.advance(world.time().deltaTime); });
  SceneObject& plane = world.createObject("VideoPlane");
  plane.addComponent<Image>();
  plane.addComponent<VideoFrameDisplay>().player = &player;

  player.setLooping(true);
  player.setAlphaPacked(true);
  if (!player.open(clip.path)) {
    state.SkipWithError("the clip cannot be opened");
    return;
  }
  player.play();
  clock.advance(step);
  world.frame();

  std::vector<double> ms;
  auto next = Clock::now();
  for (auto _ : state) {
    if (paced) {
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    clock.advance(step);
    const auto begin = Clock::now();
    world.frame();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1e3);
  }
  state.counters["median_ms"] = median(ms);
  state.counters["p95_ms"] = percentile(ms, 0.95);
  state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  state.SetLabel(std::string(paced ? "paced at 60 Hz" : "back to back, a new frame each") + ", codec " + clip.codec +
                 ", " + std::to_string(player.currentFrame() ? player.currentFrame()->width : 0) + "x" +
                 std::to_string(player.currentFrame() ? player.currentFrame()->height : 0) + " RGBA shown");
}

BENCHMARK(BM_PlayAlphaVideo720p)->Arg(1)->Arg(0)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

// --- the download

constexpr std::size_t kVideoBytes = 200u << 20;
int g_serverPort = 0;

long statusKilobytes(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return 0;
}

void BM_DownloadVideoPeakMemory(benchmark::State& state) {
  if (g_serverPort <= 0) {
    state.SkipWithError("the server process did not start");
    return;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(g_serverPort) + "/media/big.mp4";
  double peakAboveBaselineMB = 0, sampledPeakMB = 0, seconds = 0;
  for (auto _ : state) {
    test::TestPlatform platform;
    test::FrameDriver driver(1.0 / 60.0);
    World& world = driver.world();
    platform.attach(world);
    SceneObject& ar = world.createObject("AR");
    ar.addComponent<manageLoaders>();
    auto& video = ar.addComponent<manageVideo>();
    driver.runFrames(1);

    // The peak from here on: the kernel's high-water mark starts again at what is resident.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long baseline = statusKilobytes("VmRSS:");
    long sampled = baseline;
    const auto begin = Clock::now();
    video.getVideo(url);
    driver.runUntil(
        [&] {
          sampled = std::max(sampled, statusKilobytes("VmRSS:"));
          return video.Loaded;
        },
        1000000);
    seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const long peak = statusKilobytes("VmHWM:");
    peakAboveBaselineMB = (peak - baseline) / 1024.0;
    sampledPeakMB = (sampled - baseline) / 1024.0;
    std::error_code ec;
    if (std::filesystem::file_size(video.checkFileCachePath, ec) != kVideoBytes)
      state.SkipWithError("the video did not reach the cache whole");
  }
  state.counters["peak_above_baseline_MB"] = peakAboveBaselineMB;
  state.counters["sampled_peak_MB"] = sampledPeakMB;
  state.counters["download_MB_s"] = seconds > 0 ? (kVideoBytes / 1048576.0) / seconds : 0;
}

BENCHMARK(BM_DownloadVideoPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Serves a 200 MB body from a child process until the parent closes the pipe; returns
// the child's pid, and the port through g_serverPort.
pid_t startServerProcess(int& keepAlive) {
  int portPipe[2], alivePipe[2];
  if (pipe(portPipe) != 0 || pipe(alivePipe) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(portPipe[0]);
    close(alivePipe[1]);
    int port = 0;
    {
      test::LoopbackServer server;
      std::string body(kVideoBytes, '\0');
      for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
      server.setFile("/media/big.mp4", std::move(body), "video/mp4");
      port = server.port();
      if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(1);
      char c;
      while (read(alivePipe[0], &c, 1) > 0) {
      }
    }
    _exit(0);
  }
  close(portPipe[1]);
  close(alivePipe[0]);
  if (read(portPipe[0], &g_serverPort, sizeof g_serverPort) != sizeof g_serverPort) g_serverPort = 0;
  close(portPipe[0]);
  keepAlive = alivePipe[1];
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything starts a thread: the child is a copy of this process.
  int keepAlive = -1;
  const pid_t server = startServerProcess(keepAlive);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (keepAlive >= 0) close(keepAlive);
  if (server > 0) waitpid(server, nullptr, 0);
  return 0;
}
