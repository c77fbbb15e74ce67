/*
 * Converts between the engine's packed RGB(A) pixels and OpenCV matrices. Going in, the matrix
 * borrows the picture's memory; coming out, pixels are copied, after BGR input has been reordered,
 * so the resulting picture owns its data.
 */
#include "vision/OpenCvPicture.h"

#include <opencv2/imgproc.hpp>

#include <cassert>
#include <cstring>

namespace qm::cvpic {

cv::Mat viewOf(const Picture& picture) {
  assert(picture.valid());
  // OpenCV has no const Mat over foreign memory; callers only read through it.
  return cv::Mat(picture.height, picture.width, CV_8UC(picture.channels),
                 const_cast<std::uint8_t*>(picture.pixels.data()));
}

cv::Mat grayOf(const Picture& picture) {
  cv::Mat gray;
  cv::cvtColor(viewOf(picture), gray, picture.channels == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
  return gray;
}

Picture rgbFromBgr(const cv::Mat& image) {
  cv::Mat rgb;
  switch (image.channels()) {
    case 1: cv::cvtColor(image, rgb, cv::COLOR_GRAY2RGB); break;
    case 4: cv::cvtColor(image, rgb, cv::COLOR_BGRA2RGB); break;
    // Three channels land here; cvtColor raises an error for counts it cannot take.
    default: cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB); break;
  }
  return fromRgb(rgb);
}

Picture fromRgb(const cv::Mat& rgb) {
  assert(rgb.depth() == CV_8U && (rgb.channels() == 3 || rgb.channels() == 4));
  Picture p;
  p.width = rgb.cols;
  p.height = rgb.rows;
  p.channels = rgb.channels();
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height * p.channels);
  const std::size_t rowBytes = static_cast<std::size_t>(p.width) * p.channels;
  // Copied row by row because a Mat may have gaps between its rows, while the picture's rows are
  // packed.
  for (int y = 0; y < rgb.rows; ++y) std::memcpy(p.pixels.data() + y * rowBytes, rgb.ptr(y), rowBytes);
  return p;
}

}  // namespace qm::cvpic
