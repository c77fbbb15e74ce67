/*
 * Decodes PNG and JPEG bytes into 8-bit RGB or RGBA pixels and encodes such pixels back, by way of
 * stb. Decoding runs in a fixed order: the header check, stb's reading of the channel count, the
 * decoding itself, then, for a JPEG, a search of the original bytes for the EXIF orientation and a
 * turned copy. Both encoders share one helper that collects stb's output in a string. Nothing is
 * kept between calls, and failures come back as errors in the result.
 */
#include "browser/pictures/StbPictures.h"

#include "services/media/PictureHeader.h"

// Compiled here, private to this file, for PNG and JPEG only: no other format is ever
// decoded, and the glTF loader may bring its own copy.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace qm {
namespace {

// The header check and stb must agree on the largest side, so changing one number without the
// other stops the build.
static_assert(STBI_MAX_DIMENSIONS == kMaxPictureSide);

// Without the unsigned char step a byte such as 0xff could be sign-extended, and the marker
// comparisons and shifts below would go wrong.
unsigned byteAt(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

// The EXIF orientation of a JPEG (1..8; 1 when it has none): the segments before the
// first scan are searched for an APP1 Exif block, and its first directory for tag 0x0112.
int exifOrientation(std::string_view b) {
  std::size_t i = 2;
  while (i + 4 <= b.size() && byteAt(b, i) == 0xff) {
    const unsigned marker = byteAt(b, i + 1);
    if (marker == 0xda || marker == 0xd9) break;
    // The length is big-endian and counts its own two bytes: 0x00 0x10 is 16, so 14 bytes of
    // payload follow. A length below 2 would make the subtraction below wrap round.
    const std::size_t length = (byteAt(b, i + 2) << 8) | byteAt(b, i + 3);
    if (length < 2 || i + 2 + length > b.size()) break;
    const std::string_view payload = b.substr(i + 4, length - 2);
    i += 2 + length;
    // 14 bytes are the 6 of the Exif mark and the 8 of the TIFF header. The explicit 6 keeps the
    // two zero bytes in the comparison.
    if (marker != 0xe1 || payload.size() < 14 || payload.substr(0, 6) != std::string_view("Exif\0\0", 6)) continue;
    const std::string_view tiff = payload.substr(6);
    const bool little = tiff.substr(0, 2) == "II";
    if (!little && tiff.substr(0, 2) != "MM") return 1;
    auto read16 = [&](std::size_t at) -> unsigned {
      if (at + 2 > tiff.size()) return 0;
      return little ? byteAt(tiff, at) | (byteAt(tiff, at + 1) << 8) : (byteAt(tiff, at) << 8) | byteAt(tiff, at + 1);
    };
    auto read32 = [&](std::size_t at) -> std::size_t {
      return little ? read16(at) | (std::size_t{read16(at + 2)} << 16) : (std::size_t{read16(at)} << 16) | read16(at + 2);
    };
    const std::size_t directory = read32(4);
    const unsigned entries = read16(directory);
    for (unsigned e = 0; e < entries; ++e) {
      // Offsets count from the TIFF header. Entries of 12 bytes follow a two-byte count: with the
      // directory at 8, entry 0 is at 10 and entry 1 at 22.
      const std::size_t entry = directory + 2 + 12 * std::size_t{e};
      if (entry + 12 > tiff.size()) break;
      if (read16(entry) == 0x0112) {
        const unsigned value = read16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
      }
    }
    return 1;
  }
  return 1;
}

// The picture as it is meant to be seen: orientations 2..8 mirror and turn the stored one.
Picture upright(const Picture& stored, int orientation) {
  if (orientation == 1) return stored;
  const int w = stored.width, h = stored.height, n = stored.channels;
  const bool swaps = orientation >= 5;
  Picture out{swaps ? h : w, swaps ? w : h, n, {}};
  out.pixels.resize(stored.pixels.size());
  for (int oy = 0; oy < out.height; ++oy)
    for (int ox = 0; ox < out.width; ++ox) {
      // For each output pixel this finds the stored pixel it comes from. With orientation 6 and a
      // stored picture 3 wide and 2 high, the output is 2 by 3, and its top left pixel (0, 0)
      // takes stored (0, 1), the bottom left: a quarter turn clockwise.
      int sx = ox, sy = oy;
      switch (orientation) {
        case 2: sx = w - 1 - ox; break;
        case 3: sx = w - 1 - ox; sy = h - 1 - oy; break;
        case 4: sy = h - 1 - oy; break;
        case 5: sx = oy; sy = ox; break;
        case 6: sx = oy; sy = h - 1 - ox; break;
        case 7: sx = w - 1 - oy; sy = h - 1 - ox; break;
        case 8: sx = w - 1 - oy; sy = ox; break;
      }
      std::copy_n(stored.pixels.begin() + (static_cast<std::ptrdiff_t>(sy) * w + sx) * n, n,
                  out.pixels.begin() + (static_cast<std::ptrdiff_t>(oy) * out.width + ox) * n);
    }
  return out;
}

// stb may hand over its output in several pieces, so each is appended to the string passed as the
// context.
void appendTo(void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size); }

Result<std::string> encode(const Picture& picture, PictureFormat format, int quality) {
  const char* name = pictureFormatName(format);
  if (!picture.valid()) return Error{std::string("Cannot encode an invalid picture as ") + name};
  std::string out;
  const int written =
      format == PictureFormat::Png
          ? stbi_write_png_to_func(appendTo, &out, picture.width, picture.height, picture.channels, picture.pixels.data(),
                                   picture.width * picture.channels)
          : stbi_write_jpg_to_func(appendTo, &out, picture.width, picture.height, picture.channels, picture.pixels.data(),
                                   quality);
  if (!written) return Error{std::string("Cannot encode the picture as ") + name};
  return out;
}

}  // namespace

Result<Picture> StbPictures::decode(std::string_view bytes) const {
  auto header = checkPictureBeforeDecoding(bytes);
  if (!header) return Error{header.error()};
  const std::string cannot = std::string("Cannot decode the ") + pictureFormatName(header->format) + " picture";

  int width = 0, height = 0, stored = 0;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  if (!stbi_info_from_memory(data, size, &width, &height, &stored)) return Error{cannot + ": " + stbi_failure_reason()};
  // Grey becomes RGB and grey with alpha RGBA, as the desktop's decoder gives them.
  const int channels = stored == 2 || stored == 4 ? 4 : 3;
  // The last argument forces the channel count, while stored still receives the file's own; the
  // picture must therefore be built with channels. The pointer's deleter frees stb's buffer on
  // each return below.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, size, &width, &height, &stored, channels),
                                                   stbi_image_free);
  if (!pixels) return Error{cannot + ": " + stbi_failure_reason()};
  Picture picture{width, height, channels, {}};
  picture.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * channels);
  if (header->format == PictureFormat::Jpeg) return upright(picture, exifOrientation(bytes));
  return picture;
}

Result<std::string> StbPictures::encodePng(const Picture& picture) const { return encode(picture, PictureFormat::Png, 0); }

Result<std::string> StbPictures::encodeJpeg(const Picture& picture, int quality) const {
  return encode(picture, PictureFormat::Jpeg, std::clamp(quality, 1, 100));
}

}  // namespace qm
