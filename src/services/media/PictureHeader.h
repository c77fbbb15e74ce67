#pragma once
// What every picture decoder of ours checks before it decodes: the format and size that
// the PNG or JPEG header announces, so that a small download announcing a huge picture
// cannot take the memory, and that a JPEG is whole (decoders fill a cut-off one with grey
// without complaint, and a half-downloaded marker picture must not pass for a whole one).

#include "engine/Result.h"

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

// The header of bytes if a decoder may go on to decode them: PNG or JPEG, at most
// kMaxPictureSide on a side and kMaxPictureBytes long, with pixels, and a JPEG whole.
Result<PictureHeader> checkPictureBeforeDecoding(std::string_view bytes);

// "PNG" or "JPEG", for messages.
const char* pictureFormatName(PictureFormat format);

}  // namespace qm
