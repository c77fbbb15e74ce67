#include "desktop/media/OpenCvPictures.h"
#include "support/PicturesContract.h"

#include <opencv2/imgcodecs.hpp>

namespace qm::test {

const Pictures& picturesUnderTest() {
  static const OpenCvPictures pictures;
  return pictures;
}

namespace {

// A 64 x 64 JPEG written by libjpeg with that setting.
std::string jpegWith(int setting, int value) {
  const Picture p = gradient(64, 64);
  const cv::Mat rgb(p.height, p.width, CV_8UC3, const_cast<std::uint8_t*>(p.pixels.data()));
  std::vector<uchar> out;
  cv::imencode(".jpg", rgb, out, {setting, value});
  return std::string(out.begin(), out.end());
}

// JPEGs only libjpeg's encoder writes here; the contract's own cases run as well.
INSTANTIATE_TEST_SUITE_P(
    Libjpeg, PicturesWholeJpeg,
    ::testing::Values(WholeJpegCase{"progressive", [] { return jpegWith(cv::IMWRITE_JPEG_PROGRESSIVE, 1); }},
                      WholeJpegCase{"restartMarkers", [] { return jpegWith(cv::IMWRITE_JPEG_RST_INTERVAL, 1); }}),
    nameOf);

}  // namespace
}  // namespace qm::test
