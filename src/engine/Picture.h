#pragma once
// A decoded picture in memory: 8-bit samples, rows top to bottom, channels in RGB or RGBA
// order. Pictures are shared (std::shared_ptr<const Picture>) and released when the last
// holder lets go.

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

struct Picture {
  int width = 0;
  int height = 0;
  int channels = 4;  // 3 (RGB) or 4 (RGBA)
  std::vector<std::uint8_t> pixels;

  bool valid() const {
    return width > 0 && height > 0 && (channels == 3 || channels == 4) &&
           pixels.size() == static_cast<std::size_t>(width) * height * channels;
  }
  bool hasAlpha() const { return channels == 4; }
};

using PicturePtr = std::shared_ptr<const Picture>;

}  // namespace qm
