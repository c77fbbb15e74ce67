#pragma once
// Between our Picture and OpenCV's Mat: the one bridge shared by the libraries built on
// OpenCV (the tracker, the renderer, the desktop media and camera services, the app's
// marker rating and the benchmarks). Only .cpp files include it, so OpenCV stays out of
// every header that subsystem code reaches.

#include "engine/Picture.h"

#include <opencv2/core.hpp>

namespace qm::cvpic {

// The picture's pixels as a Mat of 3 or 4 channels in RGB(A) order, without a copy. The
// Mat must not outlive the picture and must not be written to.
cv::Mat viewOf(const Picture& picture);
// 8-bit grey levels of an RGB or RGBA picture.
cv::Mat grayOf(const Picture& picture);
// An RGB picture from a Mat of 1 (grey), 3 (BGR) or 4 (BGRA) channels, as OpenCV's
// decoders and captures give them; the alpha is dropped.
Picture rgbFromBgr(const cv::Mat& image);
// A picture from a Mat of 3 (RGB) or 4 (RGBA) channels, copied.
Picture fromRgb(const cv::Mat& rgb);

}  // namespace qm::cvpic
