/*
 * Picks an FFmpeg input from what the constructor was given and hands out its decoded frames as
 * RGB. An empty path_ means a webcam, so the two constructors need no separate flag. open makes
 * the reader, and read pulls from it and keeps size_ current for the intrinsics guess.
 */
#include "desktop/camera/VideoCaptureSource.h"

#include "desktop/media/FfmpegVideoReader.h"

#include <filesystem>

namespace qm {

VideoCaptureSource::VideoCaptureSource(int deviceIndex, FrameSize requested, int threads)
    : device_(deviceIndex), requested_(requested), threads_(threads) {}
VideoCaptureSource::VideoCaptureSource(std::string path, int threads) : path_(std::move(path)), threads_(threads) {}
// Defined here because unique_ptr needs the complete reader type, which the header only declares.
VideoCaptureSource::~VideoCaptureSource() = default;

Status VideoCaptureSource::open() {
  // The old reader goes first, so that a device is released before it is opened again. After a
  // failed open there is no reader, and read returns nullopt.
  reader_.reset();
  const bool webcam = path_.empty();
  // A pattern such as "frame_%03d.png" names no file itself, so it skips the existence check
  // below.
  const bool sequence = !webcam && path_.find('%') != std::string::npos;
  const std::string what = webcam ? "camera " + std::to_string(device_) : "video '" + path_ + "'";
  VideoReaderOptions options;
  options.threads = threads_;
  std::string url = path_;
  if (webcam) {
    options.inputFormat = "v4l2";
    options.width = requested_.width;
    options.height = requested_.height;
    url = "/dev/video" + std::to_string(device_);
  } else if (sequence) {
    options.inputFormat = "image2";
  } else {
    // A named pipe or a device is read as well as a file, wherever FFmpeg can read it.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path_, ec);
    if (!std::filesystem::exists(status)) return Error{"could not open " + what + ": no such file"};
    if (std::filesystem::is_directory(status)) return Error{"could not open " + what + ": it is a folder"};
  }
  auto opened = FfmpegVideoReader::open(url, options);
  if (!opened) return Error{"could not open " + what + ": " + opened.error()};
  reader_ = std::move(opened).value();
  size_ = {reader_->width(), reader_->height()};
  frameRate_ = webcam || sequence ? 0 : reader_->framesPerSecond();
  return Status::success();
}

std::optional<Picture> VideoCaptureSource::read() {
  // Anything other than a frame, be it the end or an error, comes out as nullopt.
  if (!reader_ || reader_->next() != FfmpegVideoReader::Read::Frame) return std::nullopt;
  Picture frame = reader_->rgbPicture();
  // A device may change its frame size on the way.
  size_ = {frame.width, frame.height};
  return frame;
}

CameraIntrinsics VideoCaptureSource::intrinsics() const {
  if (known_) return *known_;
  return CameraIntrinsics::fromFieldOfView(size_.width, size_.height);
}

}  // namespace qm
