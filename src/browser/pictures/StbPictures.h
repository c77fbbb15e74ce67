#pragma once
// PNG and JPEG pictures in the browser, decoded and encoded by stb_image in the page's own
// code: the browser's decoders answer only later, and the pictures service answers at
// once. The same checks and the same pictures as on the desktop: the header first
// (PictureHeader.h), then 8-bit RGB or RGBA, grey made RGB, 16-bit samples made 8-bit, and
// a JPEG turned upright as its EXIF orientation says.

#include "platform/Pictures.h"

namespace qm {

class StbPictures final : public Pictures {
 public:
  Result<Picture> decode(std::string_view bytes) const override;
  Result<std::string> encodePng(const Picture& picture) const override;
  // An RGBA picture loses its alpha: JPEG has none. quality is clamped to 1..100.
  Result<std::string> encodeJpeg(const Picture& picture, int quality) const override;
};

}  // namespace qm
