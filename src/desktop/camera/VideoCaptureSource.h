#pragma once
// Frames from a webcam (by index) or a video file, through OpenCV's videoio. OpenCV also
// reads a numbered picture sequence given as a printf pattern ("frame_%03d.png").

#include "platform/FrameSource.h"

#include <memory>
#include <optional>
#include <string>

namespace qm {

class VideoCaptureSource final : public FrameSource {
 public:
  // A webcam; a requested size that is 0 by 0 takes the camera's own.
  explicit VideoCaptureSource(int deviceIndex, FrameSize requested = {});
  // A video file or picture sequence.
  explicit VideoCaptureSource(std::string path);
  ~VideoCaptureSource() override;

  // Known intrinsics replace the guess from the frame size.
  void setIntrinsics(const CameraIntrinsics& intrinsics) { known_ = intrinsics; }

  Status open() override;
  std::optional<Picture> read() override;
  CameraIntrinsics intrinsics() const override;
  FrameSize frameSize() const override { return size_; }
  // The frames per second a video file was recorded at, once open; 0 when the file does
  // not say, and for a webcam.
  double frameRate() const { return frameRate_; }

 private:
  struct Capture;
  int device_ = -1;
  std::string path_;
  FrameSize requested_;
  FrameSize size_;
  double frameRate_ = 0;
  std::optional<CameraIntrinsics> known_;
  std::unique_ptr<Capture> capture_;
};

}  // namespace qm
