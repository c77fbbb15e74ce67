#include "services/media/VideoFramePicture.h"

namespace qm {
namespace {

// BT.601 luma in 14-bit fixed point, rounded: the grey level OpenCV gives for the same
// colour, so that an alpha reads alike on every platform.
inline std::uint8_t brightness(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint8_t>((r * 4899u + g * 9617u + b * 1868u + (1u << 13)) >> 14);
}

// One row; Step and Red fixed at compile time, so that the compiler unrolls and
// vectorises each layout's loop on its own.
template <int Step, int Red, bool Packed>
void convertRow(const std::uint8_t* __restrict colour, const std::uint8_t* __restrict alpha, std::uint8_t* __restrict to,
                int width) {
  constexpr int kBlue = 2 - Red;
  constexpr int kChannels = Packed ? 4 : 3;
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* c = colour + x * Step;
    std::uint8_t* t = to + x * kChannels;
    t[0] = c[Red];
    t[1] = c[1];
    t[2] = c[kBlue];
    if constexpr (Packed) {
      const std::uint8_t* a = alpha + x * Step;
      t[3] = brightness(a[Red], a[1], a[kBlue]);
    }
  }
}

template <int Step, int Red, bool Packed>
void convert(const std::uint8_t* pixels, int stride, Picture& picture) {
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.channels;
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* colour = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    convertRow<Step, Red, Packed>(colour, colour + static_cast<std::ptrdiff_t>(picture.width) * Step,
                                  picture.pixels.data() + y * rowBytes, picture.width);
  }
}

}  // namespace

Picture pictureOfVideoFrame(const std::uint8_t* pixels, int width, int height, int stride, FrameLayout layout,
                            bool alphaPacked) {
  Picture picture;
  picture.width = alphaPacked ? width / 2 : width;
  picture.height = height;
  picture.channels = alphaPacked ? 4 : 3;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * height * picture.channels);
  if (layout == FrameLayout::Bgr) {
    if (alphaPacked) convert<3, 2, true>(pixels, stride, picture);
    else convert<3, 2, false>(pixels, stride, picture);
  } else {
    if (alphaPacked) convert<4, 0, true>(pixels, stride, picture);
    else convert<4, 0, false>(pixels, stride, picture);
  }
  return picture;
}

}  // namespace qm
