#pragma once
// Frames from a webcam (by index, as /dev/videoN through V4L2), a video file, a named
// pipe or a numbered picture sequence given as a printf pattern ("frame_%03d.png"), all
// through FFmpeg's libraries. The decoder takes the threads it is given.

#include "desktop/media/MediaThreads.h"
#include "platform/FrameSource.h"

#include <memory>
#include <optional>
#include <string>

namespace qm {

class FfmpegVideoReader;

class VideoCaptureSource final : public FrameSource {
 public:
  // A webcam; a requested size that is 0 by 0 takes the camera's own.
  explicit VideoCaptureSource(int deviceIndex, FrameSize requested = {}, int threads = MediaThreads{}.camera);
  // A video file, pipe or picture sequence.
  explicit VideoCaptureSource(std::string path, int threads = MediaThreads{}.camera);
  ~VideoCaptureSource() override;

  // Known intrinsics replace the guess from the frame size.
  void setIntrinsics(const CameraIntrinsics& intrinsics) { known_ = intrinsics; }

  Status open() override;
  std::optional<Picture> read() override;
  CameraIntrinsics intrinsics() const override;
  FrameSize frameSize() const override { return size_; }
  // The frames per second a video file was recorded at, once open; 0 when the file does
  // not say, and for a webcam or a picture sequence.
  double frameRate() const { return frameRate_; }

 private:
  int device_ = -1;
  std::string path_;
  FrameSize requested_;
  int threads_;
  FrameSize size_;
  double frameRate_ = 0;
  std::optional<CameraIntrinsics> known_;
  std::unique_ptr<FfmpegVideoReader> reader_;
};

}  // namespace qm
