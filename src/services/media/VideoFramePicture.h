#pragma once
// A decoded video frame as the picture a player shows. A side-by-side alpha-packed frame
// carries its colour in the left half and its alpha in the right half's brightness; the
// picture is then the left half's colour with that alpha, half as wide as the frame. Every
// player and camera of every platform turns its frames into pictures here, so that a video
// looks the same wherever it plays.

#include "engine/Picture.h"

#include <cstdint>

namespace qm {

// How a frame's samples lie in memory: OpenCV's decoders give BGR, a canvas gives RGBA.
enum class FrameLayout { Bgr, Rgba };

// A picture of the frame: RGB, or RGBA with the alpha unpacked. stride is the bytes from
// one row to the next.
Picture pictureOfVideoFrame(const std::uint8_t* pixels, int width, int height, int stride, FrameLayout layout,
                            bool alphaPacked);

}  // namespace qm
