#include "services/media/VideoFramePicture.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace qm {
namespace {

// A frame of random colours, width by height, in both layouts, with rows padded as a
// decoder's may be.
struct Frames {
  int width, height;
  cv::Mat padded;
  cv::Mat bgr;                       // a view of padded: rows padded to a multiple of 64 bytes
  std::vector<std::uint8_t> rgba;    // tightly packed, as a canvas gives them

  Frames(int w, int h) : width(w), height(h) {
    std::mt19937 random(7);
    padded = cv::Mat(h, (w * 3 + 63) / 64 * 64, CV_8UC1);
    bgr = cv::Mat(h, w, CV_8UC3, padded.data, padded.step);
    rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto r = static_cast<std::uint8_t>(random()), g = static_cast<std::uint8_t>(random()),
                   b = static_cast<std::uint8_t>(random());
        bgr.at<cv::Vec3b>(y, x) = {b, g, r};
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
      }
  }
};

struct LayoutCase {
  const char* name;
  bool alphaPacked;
};

class VideoFramePicture : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(VideoFramePicture, readsAlikeFromOpenCvsFramesAndACanvas) {
  const Frames frames(34, 9);
  const bool packed = GetParam().alphaPacked;
  const Picture fromBgr = pictureOfVideoFrame(frames.bgr.data, frames.width, frames.height,
                                              static_cast<int>(frames.bgr.step), FrameLayout::Bgr, packed);
  const Picture fromRgba = pictureOfVideoFrame(frames.rgba.data(), frames.width, frames.height, frames.width * 4,
                                               FrameLayout::Rgba, packed);
  ASSERT_TRUE(fromBgr.valid());
  EXPECT_EQ(fromBgr.width, packed ? 17 : 34);
  EXPECT_EQ(fromBgr.channels, packed ? 4 : 3);
  EXPECT_EQ(fromBgr.pixels, fromRgba.pixels);

  // The colour is the frame's left part in RGB order; a packed frame's alpha is the
  // brightness OpenCV gives its right half.
  cv::Mat rgb;
  cv::cvtColor(frames.bgr(cv::Rect(0, 0, fromBgr.width, frames.height)), rgb, cv::COLOR_BGR2RGB);
  cv::Mat gray;
  if (packed) cv::cvtColor(frames.bgr(cv::Rect(fromBgr.width, 0, fromBgr.width, frames.height)), gray, cv::COLOR_BGR2GRAY);
  for (int y = 0; y < frames.height; ++y)
    for (int x = 0; x < fromBgr.width; ++x) {
      const std::uint8_t* p = &fromBgr.pixels[(static_cast<std::size_t>(y) * fromBgr.width + x) * fromBgr.channels];
      const cv::Vec3b expected = rgb.at<cv::Vec3b>(y, x);
      ASSERT_EQ(p[0], expected[0]) << x << "," << y;
      ASSERT_EQ(p[1], expected[1]) << x << "," << y;
      ASSERT_EQ(p[2], expected[2]) << x << "," << y;
      if (packed) ASSERT_EQ(p[3], gray.at<std::uint8_t>(y, x)) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, VideoFramePicture,
                         ::testing::Values(LayoutCase{"plain", false}, LayoutCase{"alphaPacked", true}),
                         test::caseName);

}  // namespace
}  // namespace qm
