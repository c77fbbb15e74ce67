#include "platform/VideoFramePicture.h"

namespace qm {
namespace {

// BT.601 luma in 14-bit fixed point, rounded: the grey level OpenCV gives for the same
// colour, so that an alpha reads alike on every platform.
inline std::uint8_t brightness(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint8_t>((r * 4899u + g * 9617u + b * 1868u + (1u << 13)) >> 14);
}

}  // namespace

Picture pictureOfVideoFrame(const std::uint8_t* pixels, int width, int height, int stride, FrameLayout layout,
                            bool alphaPacked) {
  const int step = layout == FrameLayout::Bgr ? 3 : 4;
  // The colour's red and blue, in the frame's order.
  const int red = layout == FrameLayout::Bgr ? 2 : 0, blue = 2 - red;
  Picture picture;
  picture.width = alphaPacked ? width / 2 : width;
  picture.height = height;
  picture.channels = alphaPacked ? 4 : 3;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * height * picture.channels);
  std::uint8_t* to = picture.pixels.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* colour = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    const std::uint8_t* alpha = colour + static_cast<std::ptrdiff_t>(picture.width) * step;
    for (int x = 0; x < picture.width; ++x, colour += step, to += picture.channels) {
      to[0] = colour[red];
      to[1] = colour[1];
      to[2] = colour[blue];
      if (alphaPacked) {
        to[3] = brightness(alpha[red], alpha[1], alpha[blue]);
        alpha += step;
      }
    }
  }
  return picture;
}

}  // namespace qm
