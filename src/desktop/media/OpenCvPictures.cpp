/*
 * Converts between PNG or JPEG bytes and Picture through OpenCV, whose codecs work in BGR order
 * while Picture holds RGB. Both encoders go through encode, which swaps the channels and
 * compresses; decode checks the header, decodes, brings samples to 8 bits and swaps the channels
 * back. OpenCV exceptions are caught in both directions and returned as errors.
 */
#include "desktop/media/OpenCvPictures.h"

#include "vision/OpenCvPicture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm {
namespace {

// Wraps the caller's pixels without copying; OpenCV only reads them.
cv::Mat wrap(const Picture& p) {
  return cv::Mat(p.height, p.width, CV_8UC(p.channels), const_cast<std::uint8_t*>(p.pixels.data()));
}

Result<std::string> encode(const Picture& picture, PictureFormat format, const std::vector<int>& params) {
  const char* name = pictureFormatName(format);
  if (!picture.valid()) return Error{std::string("Cannot encode an invalid picture as ") + name};
  try {
    cv::Mat bgr;
    const bool png = format == PictureFormat::Png;
    // A 3-channel picture becomes BGR for either format; an RGBA one keeps its alpha only for PNG.
    const int conversion = picture.channels == 3 ? cv::COLOR_RGB2BGR : png ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGBA2BGR;
    cv::cvtColor(wrap(picture), bgr, conversion);
    std::vector<uchar> out;
    // imencode picks the codec by this extension.
    if (!cv::imencode(png ? ".png" : ".jpg", bgr, out, params))
      return Error{std::string("Cannot encode the picture as ") + name};
    return std::string(out.begin(), out.end());
  } catch (const cv::Exception& e) {
    return Error{std::string("Cannot encode the picture as ") + name + ": " + e.what()};
  }
}

}  // namespace

Result<Picture> OpenCvPictures::decode(std::string_view bytes) const {
  // Bytes refused here never reach OpenCV's decoder.
  auto header = checkPictureBeforeDecoding(bytes);
  if (!header) return Error{header.error()};
  const PictureHeader h = *header;

  const std::string cannot = std::string("Cannot decode the ") + pictureFormatName(h.format) + " picture";
  // PNG keeps its alpha and 16-bit samples as they are; JPEG is read as colour so that
  // OpenCV applies the EXIF orientation (UNCHANGED would ignore it).
  const int flags = h.format == PictureFormat::Png ? cv::IMREAD_UNCHANGED : cv::IMREAD_COLOR;
  cv::Mat m;
  try {
    // A one-row view of the caller's bytes, not a copy; the cast is there because cv::Mat takes
    // only a mutable pointer.
    const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    m = cv::imdecode(raw, flags);
    if (m.empty()) return Error{cannot};
    if (m.depth() == CV_16U) {
      cv::Mat eight;
      // 65535 is 255 times 257, so the full 16-bit range lands exactly on the 8-bit one: 65535
      // becomes 255 and 32896 becomes 128.
      m.convertTo(eight, CV_8U, 1.0 / 257.0);
      m = eight;
    } else if (m.depth() != CV_8U) {
      return Error{cannot + ": unsupported sample type"};
    }
    cv::Mat rgb;
    // Whatever passes this switch has 3 or 4 channels in RGB order; a 2-channel image is refused.
    switch (m.channels()) {
      case 1: cv::cvtColor(m, rgb, cv::COLOR_GRAY2RGB); break;
      case 3: cv::cvtColor(m, rgb, cv::COLOR_BGR2RGB); break;
      case 4: cv::cvtColor(m, rgb, cv::COLOR_BGRA2RGBA); break;
      default: return Error{cannot + ": " + std::to_string(m.channels()) + " channels"};
    }
    return cvpic::fromRgb(rgb);
  } catch (const cv::Exception& e) {
    return Error{cannot + ": " + e.what()};
  }
}

Result<std::string> OpenCvPictures::encodePng(const Picture& picture) const {
  // With no parameters OpenCV uses its default PNG compression.
  return encode(picture, PictureFormat::Png, {});
}

Result<std::string> OpenCvPictures::encodeJpeg(const Picture& picture, int quality) const {
  return encode(picture, PictureFormat::Jpeg, {cv::IMWRITE_JPEG_QUALITY, std::clamp(quality, 0, 100)});
}

}  // namespace qm
