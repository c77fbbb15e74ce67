#pragma once
// PNG and JPEG pictures through OpenCV's codecs.
//
// decode checks the header first (PictureHeader.h). Decoded pictures are 8-bit RGB or
// RGBA: grey becomes RGB, 16-bit samples become 8-bit, and a JPEG is turned upright as
// its EXIF orientation says (as the user's picture viewers show it).

#include "services/media/PictureHeader.h"
#include "platform/Pictures.h"

#include <string_view>

namespace qm {

class OpenCvPictures final : public Pictures {
 public:
  Result<Picture> decode(std::string_view bytes) const override;
  Result<std::string> encodePng(const Picture& picture) const override;
  // An RGBA picture loses its alpha: JPEG has none. quality is clamped to 0..100.
  Result<std::string> encodeJpeg(const Picture& picture, int quality) const override;
};

}  // namespace qm
