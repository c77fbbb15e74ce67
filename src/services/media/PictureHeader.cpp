#include "services/media/PictureHeader.h"

#include "platform/Pictures.h"

#include <climits>
#include <cstring>
#include <string>

namespace qm {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

unsigned byteAt(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

unsigned long bigEndian32(std::string_view b, std::size_t i) {
  return (static_cast<unsigned long>(byteAt(b, i)) << 24) | (byteAt(b, i + 1) << 16) | (byteAt(b, i + 2) << 8) |
         byteAt(b, i + 3);
}

unsigned bigEndian16(std::string_view b, std::size_t i) { return (byteAt(b, i) << 8) | byteAt(b, i + 1); }

Error truncated() { return Error{"Picture is truncated"}; }

Result<PictureHeader> readPngHeader(std::string_view b) {
  // Signature, then the IHDR chunk: length, type, width, height.
  if (b.size() < 24) return truncated();
  if (b.substr(12, 4) != "IHDR") return Error{"PNG picture has no IHDR header"};
  return PictureHeader{PictureFormat::Png, bigEndian32(b, 16), bigEndian32(b, 20)};
}

// The start-of-frame markers: SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
bool isStartOfFrame(unsigned m) { return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc; }

Result<PictureHeader> readJpegHeader(std::string_view b) {
  std::size_t i = 2;  // after SOI
  for (;;) {
    if (i >= b.size()) return truncated();
    if (byteAt(b, i) != 0xff) return Error{"JPEG picture is damaged: a segment does not start with a marker"};
    while (i < b.size() && byteAt(b, i) == 0xff) ++i;  // fill bytes
    if (i >= b.size()) return truncated();
    const unsigned marker = byteAt(b, i++);
    if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
    if (marker == 0xd9 || marker == 0xda) return Error{"JPEG picture has no frame header"};
    if (marker == 0x00) return Error{"JPEG picture is damaged: a segment does not start with a marker"};
    if (i + 2 > b.size()) return truncated();
    const unsigned length = bigEndian16(b, i);
    if (length < 2) return Error{"JPEG picture is damaged: a segment has a length below 2"};
    if (isStartOfFrame(marker)) {
      // length, sample precision, height, width
      if (i + 7 > b.size()) return truncated();
      return PictureHeader{PictureFormat::Jpeg, bigEndian16(b, i + 5), bigEndian16(b, i + 3)};
    }
    i += length;
  }
}

// libjpeg decodes a cut-off JPEG without complaint, filling the missing rows with grey;
// a half-downloaded marker picture must not pass for a whole one. A JPEG is whole when its
// segments, stepped over by their lengths, and its scans lead to the end-of-image marker.
// The bytes FF D9 alone prove nothing: metadata holds them freely (an EXIF thumbnail is a
// JPEG of its own), so they count only where a marker stands. One that ends before any
// scan has no pixels at all, which some decoders fill in with grey as well.
enum class JpegEnd { Whole, Cut, NoScan };

JpegEnd jpegEnd(std::string_view b) {
  bool scanned = false;
  std::size_t i = 2;  // after SOI
  while (i < b.size()) {
    // Stray bytes before a marker are skipped, as libjpeg skips them.
    i = b.find('\xff', i);
    while (i < b.size() && byteAt(b, i) == 0xff) ++i;  // fill bytes
    if (i >= b.size()) return JpegEnd::Cut;
    const unsigned marker = byteAt(b, i++);
    if (marker == 0xd9) return scanned ? JpegEnd::Whole : JpegEnd::NoScan;
    if (marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    if (i + 2 > b.size()) return JpegEnd::Cut;
    const unsigned length = bigEndian16(b, i);
    if (length < 2 || length > b.size() - i) return JpegEnd::Cut;
    i += length;
    if (marker != 0xda) continue;
    scanned = true;
    // The scan's data: an FF in it is followed by 00 (a stuffed FF) or a restart marker;
    // any other marker ends it.
    for (;;) {
      i = b.find('\xff', i);
      if (i == std::string_view::npos || i + 1 >= b.size()) return JpegEnd::Cut;
      const unsigned next = byteAt(b, i + 1);
      if (next != 0x00 && !(next >= 0xd0 && next <= 0xd7)) break;
      i += 2;
    }
  }
  return JpegEnd::Cut;
}

}  // namespace

Result<PictureHeader> readPictureHeader(std::string_view bytes) {
  if (bytes.empty()) return Error{"Picture is empty"};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) return readPngHeader(bytes);
  if (bytes.size() >= 2 && byteAt(bytes, 0) == 0xff && byteAt(bytes, 1) == 0xd8) return readJpegHeader(bytes);
  if (bytes.size() < 8 && std::memcmp(bytes.data(), kPngSignature, bytes.size()) == 0) return truncated();
  return Error{"Not a PNG or JPEG picture"};
}

Result<PictureHeader> checkPictureBeforeDecoding(std::string_view bytes) {
  if (bytes.size() > kMaxPictureBytes) return Error{"Picture too large: " + std::to_string(bytes.size()) + " bytes"};
  auto header = readPictureHeader(bytes);
  if (!header) return Error{header.error()};
  const PictureHeader h = *header;
  if (h.width > static_cast<unsigned long>(kMaxPictureSide) || h.height > static_cast<unsigned long>(kMaxPictureSide))
    return Error{"Picture too large: " + std::to_string(h.width) + " x " + std::to_string(h.height)};
  if (h.width == 0 || h.height == 0) return Error{"Picture has no pixels"};
  if (h.format == PictureFormat::Jpeg) {
    const JpegEnd end = jpegEnd(bytes);
    if (end == JpegEnd::Cut) return truncated();
    if (end == JpegEnd::NoScan) return Error{"Cannot decode the JPEG picture: it has no scan"};
  }
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Error{"Picture is too big to decode"};
  return h;
}

const char* pictureFormatName(PictureFormat format) { return format == PictureFormat::Png ? "PNG" : "JPEG"; }

}  // namespace qm
