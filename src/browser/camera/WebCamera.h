#pragma once
// The browser's camera as the tracker's frame source: the page's camera stream (see
// CameraStream.h), drawn into a canvas whenever the browser has presented a new video
// frame and copied into memory as an RGB picture of the stream's own size.
//
// The stream comes later than open(): until it plays, and between two video frames, read()
// gives nothing, and the tracking engine skips that frame of the loop without copying a
// pixel. A camera the user refused, or one that cannot be used, makes open() fail with
// why; the debug log has the browser's own words for it.

#include "browser/media/VideoElementFrames.h"
#include "platform/FrameSource.h"

#include <optional>

namespace qm {

class WebCamera final : public FrameSource {
 public:
  WebCamera() = default;
  WebCamera(const WebCamera&) = delete;
  WebCamera& operator=(const WebCamera&) = delete;
  // Lets go of the stream, as the desktop's camera lets go of its device: the browser
  // would keep the camera on until the tab closed.
  ~WebCamera() override;

  // Asks for the stream unless it is held or asked for already.
  Status open() override;
  std::optional<Picture> read() override;
  // A phone's rear camera is not calibrated for us: the guess from the frame size.
  CameraIntrinsics intrinsics() const override;
  FrameSize frameSize() const override { return size_; }

  // Video frames copied so far, for tests and figures.
  int framesRead() const { return framesRead_; }

 private:
  VideoElementFrames frames_{kCameraElement};
  FrameSize size_;
  int framesRead_ = 0;
};

}  // namespace qm
