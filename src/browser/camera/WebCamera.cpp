/*
 * Feeds the tracker from the page's shared camera stream: open() asks for it, read() copies a
 * picture when a fresh one is there, and destruction releases it.
 */
#include "browser/camera/WebCamera.h"

#include "browser/camera/CameraStream.h"

namespace qm {

WebCamera::~WebCamera() { releaseCameraStream(); }

Status WebCamera::open() {
  requestCameraStream();
  // A request still unanswered counts as success; read() gives nothing until access is granted.
  switch (cameraAccess()) {
    case CameraAccess::Refused: return Error{"the camera permission was refused"};
    case CameraAccess::Failed: return Error{"the camera cannot be used (the debug log says why)"};
    default: return Status::success();
  }
}

std::optional<Picture> WebCamera::read() {
  int width = 0, height = 0;
  if (cameraAccess() != CameraAccess::Granted || !frames_.fresh(width, height)) return std::nullopt;
  size_ = {width, height};
  ++framesRead_;
  return frames_.take(width, height, false);
}

CameraIntrinsics WebCamera::intrinsics() const { return CameraIntrinsics::fromFieldOfView(size_.width, size_.height); }

}  // namespace qm
