#pragma once
// What the camera shows in a frame: its picture and the intrinsics it was taken with. The
// compositor draws it behind the content and sees the content through the same camera, so
// that content sits on its marker.

#include "engine/CameraIntrinsics.h"
#include "engine/Picture.h"

namespace qm {

struct CameraView {
  const Picture* picture = nullptr;  // null before the camera's first frame; valid for that frame
  CameraIntrinsics intrinsics;       // invalid when not known
};

}  // namespace qm
