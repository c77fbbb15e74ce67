#pragma once
// Real backgrounds for the tracker benchmarks: the photographs and the street video that
// Debian's opencv-doc package ships (install.sh installs it), fitted to the frame size, and
// markers of a synthetic script composited over them under known poses. Synthetic
// backgrounds understate what a search costs: real scenes are full of strong corners that
// look like nothing registered and still have to be turned down.
//
// The browser build's OpenCV has no codecs and no video input: there the real scenes are
// empty and their benchmarks say so.

#include "engine/Picture.h"
#include "vision/synthetic/SyntheticCamera.h"

#include <opencv2/imgproc.hpp>
#if __has_include(<opencv2/imgcodecs.hpp>)
#define QM_BENCH_DECODERS 1
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#endif

#include <string>
#include <vector>

namespace qm::bench {

inline const std::string kSampleFolder = "/usr/share/doc/opencv-doc/examples/data/";

// What to say when the samples are missing, so that a run tells what to install.
#ifdef QM_BENCH_DECODERS
inline const std::string kSamplesMissing = "no real backgrounds in " + kSampleFolder + ": install opencv-doc (install.sh)";
#else
inline const std::string kSamplesMissing = "no real backgrounds: this build's OpenCV has no picture or video decoders";
#endif

// The middle of the picture at the frame's aspect, scaled to the frame: no stretching.
inline Picture fitted(const cv::Mat& bgr, int width, int height) {
  const double aspect = static_cast<double>(width) / height;
  cv::Rect crop(0, 0, bgr.cols, bgr.rows);
  if (bgr.cols > aspect * bgr.rows)
    crop.width = static_cast<int>(aspect * bgr.rows);
  else
    crop.height = static_cast<int>(bgr.cols / aspect);
  crop.x = (bgr.cols - crop.width) / 2;
  crop.y = (bgr.rows - crop.height) / 2;
  cv::Mat rgb;
  cv::resize(bgr(crop), rgb, cv::Size(width, height), 0, 0, width < crop.width ? cv::INTER_AREA : cv::INTER_LINEAR);
  cv::cvtColor(rgb, rgb, cv::COLOR_BGR2RGB);
  Picture p;
  p.width = width;
  p.height = height;
  p.channels = 3;
  p.pixels.assign(rgb.data, rgb.data + rgb.total() * 3);
  return p;
}

#ifdef QM_BENCH_DECODERS
// Textured scenes indoors and out: buildings, streets seen from the air, rooms, a desk, a
// board of parts, fruit, fur, a painted wall, sport.
inline std::vector<Picture> realPhotos(int width, int height) {
  static const char* const kNames[] = {"building.jpg", "home.jpg",    "aero1.jpg",       "aero3.jpg",
                                       "fruits.jpg",   "baboon.jpg",  "board.jpg",       "leuvenA.jpg",
                                       "graf1.png",    "stuff.jpg",   "box_in_scene.png", "basketball1.png",
                                       "messi5.jpg",   "rubberwhale1.png"};
  std::vector<Picture> out;
  for (const char* name : kNames) {
    const cv::Mat bgr = cv::imread(kSampleFolder + name, cv::IMREAD_COLOR);
    if (!bgr.empty()) out.push_back(fitted(bgr, width, height));
  }
  return out;
}

// count frames of the street video (people walking across a paved square in daylight),
// every step-th from the first.
inline std::vector<Picture> realVideo(int width, int height, int count, int step = 1) {
  std::vector<Picture> out;
  cv::VideoCapture capture(kSampleFolder + "vtest.avi", cv::CAP_FFMPEG);
  if (!capture.isOpened()) return out;
  cv::Mat bgr;
  for (int i = 0; static_cast<int>(out.size()) < count && capture.read(bgr); ++i)
    if (i % step == 0) out.push_back(fitted(bgr, width, height));
  return out;
}
#else
inline std::vector<Picture> realPhotos(int, int) { return {}; }
inline std::vector<Picture> realVideo(int, int, int, int = 1) { return {}; }
#endif

// Frame i of the script rendered over backgrounds[i % size]: the markers move as scripted
// while the scene behind them is real.
inline void renderOver(const SyntheticScript& script, const std::vector<Picture>& backgrounds,
                       std::vector<Picture>& frames, std::vector<std::vector<MarkerTruth>>& truth) {
  for (int i = 0; i < script.frameCount && !backgrounds.empty(); ++i) {
    SyntheticScript s = script;
    s.background = backgrounds[static_cast<std::size_t>(i) % backgrounds.size()];
    SyntheticCamera camera(std::move(s));
    if (!camera.open().ok()) return;
    truth.emplace_back();
    frames.push_back(camera.render(i, &truth.back()));
  }
}

}  // namespace qm::bench
