#pragma once
// PNG and JPEG pictures through OpenCV's codecs.
//
// decode reads the size from the PNG or JPEG header before anything is decoded, so a
// small download that announces a huge picture cannot take the memory. Decoded pictures
// are 8-bit RGB or RGBA: grey becomes RGB, 16-bit samples become 8-bit, and a JPEG is
// turned upright as its EXIF orientation says (as the user's picture viewers show it).

#include "platform/Pictures.h"

#include <string_view>

namespace qm {

enum class PictureFormat { Png, Jpeg };

struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  // As the header announces them: unsigned, since a crafted PNG may say anything.
  unsigned long width = 0;
  unsigned long height = 0;
};

// The format and size announced by the header, or the reason there is none.
Result<PictureHeader> readPictureHeader(std::string_view bytes);

class OpenCvPictures final : public Pictures {
 public:
  Result<Picture> decode(std::string_view bytes) const override;
  Result<std::string> encodePng(const Picture& picture) const override;
  // An RGBA picture loses its alpha: JPEG has none. quality is clamped to 0..100.
  Result<std::string> encodeJpeg(const Picture& picture, int quality) const override;
};

}  // namespace qm
