#pragma once
// Frames of a <video> element of the page (a file's or the camera's) taken into memory:
// drawn into a canvas of the frame's own size and copied out, only when the element has
// presented a frame since the last one taken. The elements live in Module.qmVideos, each
// under a number; the camera's stream plays in element kCameraElement.

#include "engine/Picture.h"

#include <cstdint>
#include <vector>

namespace qm {

inline constexpr int kCameraElement = 0;

// A number in Module.qmVideos no element has had yet (never kCameraElement).
int newVideoElementNumber();

class VideoElementFrames {
 public:
  explicit VideoElementFrames(int element) : element_(element) {}

  // Whether the element shows a frame not taken yet, and its size.
  bool fresh(int& width, int& height) const;
  // The frame fresh() told of, as pictureOfVideoFrame makes it.
  Picture take(int width, int height, bool alphaPacked);

 private:
  int element_;
  std::vector<std::uint8_t> rgba_;  // the canvas' pixels, kept from frame to frame
};

}  // namespace qm
