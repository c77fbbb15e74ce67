#include "desktop/camera/VideoCaptureSource.h"

#include "vision/OpenCvPicture.h"

#include <opencv2/videoio.hpp>

#include <filesystem>

namespace qm {

struct VideoCaptureSource::Capture {
  cv::VideoCapture capture;
  cv::Mat frame;
};

VideoCaptureSource::VideoCaptureSource(int deviceIndex, FrameSize requested)
    : device_(deviceIndex), requested_(requested) {}
VideoCaptureSource::VideoCaptureSource(std::string path) : path_(std::move(path)) {}
VideoCaptureSource::~VideoCaptureSource() = default;

Status VideoCaptureSource::open() {
  auto c = std::make_unique<Capture>();
  capture_.reset();
  const std::string what = path_.empty() ? "camera " + std::to_string(device_) : "video '" + path_ + "'";
  // The backend is named where it is known: trying every one probes for USB and FireWire
  // cameras, which is slow and, in some of those libraries, leaks.
  bool opened = false;
  if (path_.empty()) {
    opened = c->capture.open(device_, cv::CAP_V4L2) || c->capture.open(device_, cv::CAP_ANY);
  } else if (path_.find('%') != std::string::npos) {
    opened = c->capture.open(path_, cv::CAP_IMAGES);
  } else {
    // A named pipe or a device is read as well as a file, wherever FFmpeg can read it.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path_, ec);
    if (!std::filesystem::exists(status)) return Error{"could not open " + what + ": no such file"};
    if (std::filesystem::is_directory(status)) return Error{"could not open " + what + ": it is a folder"};
    opened = c->capture.open(path_, cv::CAP_FFMPEG) || c->capture.open(path_, cv::CAP_ANY);
  }
  if (!opened || !c->capture.isOpened()) return Error{"could not open " + what};
  if (path_.empty() && requested_.width > 0 && requested_.height > 0) {
    c->capture.set(cv::CAP_PROP_FRAME_WIDTH, requested_.width);
    c->capture.set(cv::CAP_PROP_FRAME_HEIGHT, requested_.height);
  }
  size_ = {static_cast<int>(c->capture.get(cv::CAP_PROP_FRAME_WIDTH)),
           static_cast<int>(c->capture.get(cv::CAP_PROP_FRAME_HEIGHT))};
  const double fps = path_.empty() ? 0 : c->capture.get(cv::CAP_PROP_FPS);
  frameRate_ = fps > 0 && fps < 1000 ? fps : 0;
  capture_ = std::move(c);
  return Status::success();
}

std::optional<Picture> VideoCaptureSource::read() {
  if (!capture_ || !capture_->capture.read(capture_->frame) || capture_->frame.empty()) return std::nullopt;
  // Some backends report no size until the first frame arrives.
  size_ = {capture_->frame.cols, capture_->frame.rows};
  return cvpic::rgbFromBgr(capture_->frame);
}

CameraIntrinsics VideoCaptureSource::intrinsics() const {
  if (known_) return *known_;
  return CameraIntrinsics::fromFieldOfView(size_.width, size_.height);
}

}  // namespace qm
