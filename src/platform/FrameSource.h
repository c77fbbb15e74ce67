#pragma once
// Where camera frames come from: a webcam or a video file, a folder of stills, or the
// synthetic camera. Frames are RGB pictures, delivered one at a time in order.

#include "engine/Picture.h"
#include "engine/Result.h"
#include "engine/CameraIntrinsics.h"

#include <optional>

namespace qm {

struct FrameSize {
  int width = 0;
  int height = 0;
  bool operator==(const FrameSize&) const = default;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // Opens (or rewinds) the source; the error says what could not be opened.
  virtual Status open() = 0;
  // The next frame, RGB; empty at the end of the source, on a read failure, or when not
  // open.
  virtual std::optional<Picture> read() = 0;
  // The camera's intrinsics: known ones when given, else a guess from the frame size.
  virtual CameraIntrinsics intrinsics() const = 0;
  // 0 by 0 until the size is known.
  virtual FrameSize frameSize() const = 0;
};

}  // namespace qm
