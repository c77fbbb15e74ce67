/*
 * Plays a folder of image files as a camera would deliver frames, and writes single pictures back
 * to disk. open takes the list of paths once and rewinds, so files added later are not seen until
 * it is called again. read walks that list and records the path and size of the frame it returns,
 * and the intrinsics guess rests on that size.
 */
#include "desktop/camera/StillsFolderSource.h"

#include "vision/OpenCvPicture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qm {
namespace {

// Only the extension counts, in either case: "A.JPG" is listed. Whether the content decodes shows
// in read.
bool isStill(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".tif" || ext == ".tiff" ||
         ext == ".webp";
}

}  // namespace

StillsFolderSource::StillsFolderSource(std::string folder) : folder_(std::move(folder)) {}

Status StillsFolderSource::open() {
  namespace fs = std::filesystem;
  files_.clear();
  skipped_.clear();
  next_ = 0;
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return Error{"no folder of stills at '" + folder_ + "'"};
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && isStill(it->path())) files_.push_back(it->path().string());
  if (ec) return Error{"could not list '" + folder_ + "': " + ec.message()};
  if (files_.empty()) return Error{"no stills in '" + folder_ + "'"};
  // The order is by character, not by number: "10.png" comes before "9.png", while "09.png" comes
  // before "10.png".
  std::sort(files_.begin(), files_.end());
  return Status::success();
}

std::optional<Picture> StillsFolderSource::read() {
  // One undecodable file must not end the stream, so the loop goes on to the next; nullopt means
  // the list is used up.
  while (next_ < files_.size()) {
    const std::string& file = files_[next_++];
    const cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
    if (image.empty()) {
      skipped_.push_back(file);
      continue;
    }
    current_ = file;
    size_ = {image.cols, image.rows};
    return cvpic::rgbFromBgr(image);
  }
  return std::nullopt;
}

CameraIntrinsics StillsFolderSource::intrinsics() const {
  if (known_) return *known_;
  return CameraIntrinsics::fromFieldOfView(size_.width, size_.height);
}

Status writeStill(const std::string& path, const Picture& picture) {
  if (!picture.valid()) return Error{"no picture to write to '" + path + "'"};
  cv::Mat bgr;
  // OpenCV writes pictures as BGR, so red and blue are swapped first; four channels keep their
  // alpha.
  cv::cvtColor(cvpic::viewOf(picture), bgr, picture.channels == 4 ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGR);
  try {
    if (!cv::imwrite(path, bgr)) return Error{"could not write '" + path + "'"};
  } catch (const cv::Exception& e) {
    // imwrite throws for an extension it has no encoder for.
    return Error{"could not write '" + path + "': " + e.what()};
  }
  return Status::success();
}

}  // namespace qm
