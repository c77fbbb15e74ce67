#pragma once
// A pinhole camera without lens distortion, in frame pixels. The centre of the top-left
// pixel is (0, 0), x to the right and y down, as OpenCV counts.

namespace qm {

struct CameraIntrinsics {
  float fx = 0;
  float fy = 0;
  float cx = 0;
  float cy = 0;

  // Square pixels, the principal point at the frame's centre and the given horizontal
  // field of view: what a webcam of unknown calibration is most likely to be. A wrong
  // guess scales the distance of a pose, not the corners of a target.
  static CameraIntrinsics fromFieldOfView(int width, int height, float horizontalDegrees = 60.0f);

  bool valid() const { return fx > 0 && fy > 0; }
  // The same camera for frames resized by sx across and sy down.
  CameraIntrinsics scaled(float sx, float sy) const;
};

}  // namespace qm
