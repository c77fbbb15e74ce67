#pragma once
// Picture decoding and PNG / JPEG encoding.

#include "engine/Picture.h"
#include "engine/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

inline constexpr int kMaxPictureSide = 8192;
// The most bytes a picture file may have; more is not read at all.
inline constexpr std::uint64_t kMaxPictureBytes = 64ull << 20;

class Pictures {
 public:
  virtual ~Pictures() = default;
  // Decodes PNG or JPEG bytes. A picture whose header announces more than
  // kMaxPictureSide pixels on a side is refused before it is decoded.
  virtual Result<Picture> decode(std::string_view bytes) const = 0;
  virtual Result<std::string> encodePng(const Picture& picture) const = 0;
  // quality 0..100
  virtual Result<std::string> encodeJpeg(const Picture& picture, int quality) const = 0;
};

}  // namespace qm
