/*
 * Tests an implementation of Pictures from the outside, through decode, encodePng and encodeJpeg.
 * The helpers first build byte strings: PNGs assembled by hand, bare JPEG headers, and real files
 * that are then cut or patched. Tables of these feed the parameterised suites for files to accept
 * and files to refuse, and the single tests cover JPEG loss, orientation and limits. Some tables
 * call picturesUnderTest() while gtest registers the tests, before the first one runs, so it must
 * already work by then.
 */
#pragma once
// What every implementation of Pictures must do, as one suite: a test file includes this
// header once and defines picturesUnderTest() to give the implementation it tests. The
// files are written by hand or by the implementation itself, so the suite runs wherever
// the implementation does (the desktop's on OpenCV, the browser's on stb_image).

#include "platform/Pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qm::test {

// The implementation the including file tests.
const Pictures& picturesUnderTest();

namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// PNG files written by hand (stored deflate blocks, no compression), so that the tests
// can make every colour type and depth, and headers that lie, without OpenCV.
class PngWriter {
 public:
  // Rows are packed as they stand in the file, and nothing checks them against width, height or
  // depth; that is what lets a test write a header that does not match its pixels. extraChunks go
  // between IHDR and IDAT, where a palette has to stand.
  static std::string file(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                          const std::vector<Bytes>& rows, const std::string& extraChunks = {}) {
    std::string ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(colourType);
    // The length is given because a bare literal would end at its first zero byte. The same holds
    // for the other strings here that contain zeros.
    ihdr += std::string("\0\0\0", 3);  // deflate, adaptive filtering, no interlace
    std::string raw;
    for (const Bytes& row : rows) {
      raw += '\0';  // filter: none
      raw.append(row.begin(), row.end());
    }
    return signature() + chunk("IHDR", ihdr) + extraChunks + chunk("IDAT", zlibStored(raw)) + chunk("IEND", "");
  }

  static std::string signature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

  // The length counts data alone, while the checksum covers type and data. An empty IEND is
  // therefore 12 bytes: 4 of length, 4 of type, 4 of checksum.
  static std::string chunk(const std::string& type, const std::string& data) {
    std::string out;
    put32(out, static_cast<std::uint32_t>(data.size()));
    out += type + data;
    put32(out, crc32(type + data));
    return out;
  }

  // Most significant byte first, as PNG wants its numbers: 258 becomes 00 00 01 02.
  static void put32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
  }

 private:
  static std::uint32_t crc32(const std::string& data) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : data) {
      c ^= b;
      // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
      // mixed in only for a set bit, without a branch.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
  }

  // A stored block holds at most 65535 bytes, as its length has 16 bits. Each one has a final
  // flag, the length with its low byte first, the length's complement, then the bytes. 70000 bytes
  // become blocks of 65535 and 4465, the second marked final.
  static std::string zlibStored(const std::string& raw) {
    std::string out = "\x78\x01";
    std::size_t at = 0;
    // The body runs once even for empty input, since the stream needs a final block; the
    // pngWithoutPixels case relies on this.
    do {
      const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
      out += static_cast<char>(at + n == raw.size() ? 1 : 0);
      out += static_cast<char>(n & 0xff);
      out += static_cast<char>(n >> 8);
      out += static_cast<char>(~n & 0xff);
      out += static_cast<char>((~n >> 8) & 0xff);
      out += raw.substr(at, n);
      at += n;
    } while (at < raw.size());
    // The Adler-32 checksum of the uncompressed bytes closes the stream, written high byte first,
    // unlike the block lengths.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
      a = (a + c) % 65521;
      b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
  }
};

// Neighbouring pixels and channels get different values, so shifted, mirrored or swapped data
// shows in a comparison. Channel 1 at (1, 2) is 7 + 26 + 71 = 104. The wrap at 256 makes sharp
// jumps, which JPEG finds hard to compress.
Picture pattern(int width, int height, int channels) {
  Picture p{width, height, channels, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) p.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 13 + c * 71) % 256));
  return p;
}

// Smooth, as photographs are, so that JPEG keeps it close.
Picture gradient(int width, int height) {
  // Both sides must be at least 2, because the ramps divide by width - 1 and height - 1. That
  // divisor makes the last column and row reach exactly 255.
  Picture p{width, height, 3, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      p.pixels.push_back(static_cast<std::uint8_t>(255 * x / (width - 1)));
      p.pixels.push_back(static_cast<std::uint8_t>(255 * y / (height - 1)));
      p.pixels.push_back(96);
    }
  return p;
}

Bytes pixelAt(const Picture& p, int x, int y) {
  // Rows follow each other without padding: in an RGB picture 2 pixels wide, (1, 0) starts at byte
  // 3 and (0, 1) at byte 6. The caller keeps x and y inside the picture.
  const auto at = p.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * p.width + x) * p.channels;
  return Bytes(at, at + p.channels);
}

// A JPEG header with one frame header (SOF marker sof) announcing width x height.
std::string jpegHeader(unsigned sof, unsigned width, unsigned height) {
  // The result stops after the frame header, with no tables, scan or end marker, so it serves to
  // test what is read from the header alone.
  std::string s = "\xff\xd8";
  s += std::string("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);  // APP0
  s += std::string("\xff\xfe\x00\x07hello", 9);                                            // a comment
  s += "\xff";
  s += static_cast<char>(sof);
  // The length 0x11 is 17: 2 for itself, 1 for the precision of 8 bits, 4 for the size, 1 for the
  // component count and 3 for each of three components.
  s += std::string("\x00\x11\x08", 3);
  // Height comes before width in a frame header. Each takes two bytes, high byte first: 9000 is
  // 0x23 0x28.
  s += static_cast<char>(height >> 8);
  s += static_cast<char>(height & 0xff);
  s += static_cast<char>(width >> 8);
  s += static_cast<char>(width & 0xff);
  s += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  return s;
}

// The IHDR of a PNG that announces a size and has no pixels at all.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::string ihdr;
  PngWriter::put32(ihdr, width);
  PngWriter::put32(ihdr, height);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  return PngWriter::signature() + PngWriter::chunk("IHDR", ihdr);
}

// A single row keeps a picture at the side limit small: 8192 pixels take 24576 bytes.
std::string onePixelRow(int width) { return PngWriter::file(width, 1, 8, 2, {Bytes(width * 3, 50)}); }

// Each file is 2 x 1 pixels. The expected channels are 4 where the file carries alpha and 3
// otherwise, grey included.
struct DecodeCase {
  const char* name;
  std::string file;
  int channels;
  Bytes first;   // the pixel at (0, 0)
  Bytes second;  // the pixel at (1, 0)
};

class PicturesDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PicturesDecode, givesEightBitRgbOrRgbaInThatOrder) {
  const Pictures& pictures = picturesUnderTest();
  auto picture = pictures.decode(GetParam().file);
  ASSERT_TRUE(picture.ok()) << picture.error();
  // pixelAt does no range check, so an inconsistent picture has to end the test here.
  ASSERT_TRUE(picture->valid());
  EXPECT_EQ(picture->width, 2);
  EXPECT_EQ(picture->height, 1);
  EXPECT_EQ(picture->channels, GetParam().channels);
  EXPECT_EQ(pixelAt(*picture, 0, 0), GetParam().first);
  EXPECT_EQ(pixelAt(*picture, 1, 0), GetParam().second);
}

// In oneBitGrey the byte 0x80 holds the bits 1 and 0 for the two pixels, hence white, then black.
// The palette case stores the indices 1 and 0, so the second palette entry is expected first.
// Alpha must come through untouched, even where it is 0 and the colour is invisible.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PicturesDecode,
    ::testing::Values(
        DecodeCase{"rgb", PngWriter::file(2, 1, 8, 2, {{10, 20, 30, 200, 150, 100}}), 3, {10, 20, 30}, {200, 150, 100}},
        DecodeCase{"rgba", PngWriter::file(2, 1, 8, 6, {{10, 20, 30, 40, 200, 150, 100, 255}}), 4, {10, 20, 30, 40},
                   {200, 150, 100, 255}},
        DecodeCase{"grey", PngWriter::file(2, 1, 8, 0, {{77, 200}}), 3, {77, 77, 77}, {200, 200, 200}},
        DecodeCase{"greyAndAlpha", PngWriter::file(2, 1, 8, 4, {{77, 128, 200, 0}}), 4, {77, 77, 77, 128},
                   {200, 200, 200, 0}},
        DecodeCase{"oneBitGrey", PngWriter::file(2, 1, 1, 0, {{0x80}}), 3, {255, 255, 255}, {0, 0, 0}},
        DecodeCase{"palette",
                   PngWriter::file(2, 1, 8, 3, {{1, 0}}, PngWriter::chunk("PLTE", "\x0a\x14\x1e\xc8\x96\x64")), 3,
                   {200, 150, 100}, {10, 20, 30}},
        // 0x1234 / 257 = 18.1, 0xabcd / 257 = 171.1
        DecodeCase{"sixteenBitRgb",
                   PngWriter::file(2, 1, 16, 2, {{0x12, 0x34, 0xab, 0xcd, 0xff, 0xff, 0, 0, 0, 0, 0x80, 0x80}}), 3,
                   {18, 171, 255}, {0, 0, 128}},
        DecodeCase{"sixteenBitGreyAndAlpha", PngWriter::file(2, 1, 16, 4, {{0x80, 0x80, 0xff, 0xff, 0, 0, 0, 0}}), 4,
                   {128, 128, 128, 255}, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase {
  const char* name;
  int width, height, channels;
};

class PicturesPngRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PicturesPngRoundTrip, givesBackEveryPixelExactly) {
  const Pictures& pictures = picturesUnderTest();
  const Picture original = pattern(GetParam().width, GetParam().height, GetParam().channels);
  auto png = pictures.encodePng(original);
  ASSERT_TRUE(png.ok()) << png.error();
  auto back = pictures.decode(*png);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->width, original.width);
  EXPECT_EQ(back->height, original.height);
  EXPECT_EQ(back->channels, original.channels);
  // EXPECT_TRUE on the comparison keeps the pixel data out of the failure message.
  EXPECT_TRUE(back->pixels == original.pixels);
}

// A row of 37 RGB pixels is 111 bytes, not a multiple of four, so an implementation that leaves
// row padding in the pixels fails here. The one-pixel-wide strip does the same with rows of 3
// bytes.
INSTANTIATE_TEST_SUITE_P(Shapes, PicturesPngRoundTrip,
                         ::testing::Values(RoundTripCase{"rgb", 37, 23, 3}, RoundTripCase{"rgbaKeepsAlpha", 37, 23, 4},
                                           RoundTripCase{"onePixel", 1, 1, 4}, RoundTripCase{"tallStrip", 1, 300, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PicturesContract, aJpegRoundTripStaysCloseAndKeepsTheColourOrder) {
  const Pictures& pictures = picturesUnderTest();
  const Picture original = gradient(64, 48);
  auto jpeg = pictures.encodeJpeg(original, 90);
  ASSERT_TRUE(jpeg.ok()) << jpeg.error();
  auto back = pictures.decode(*jpeg);
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_EQ(back->channels, 3);
  ASSERT_EQ(back->pixels.size(), original.pixels.size());
  double total = 0;
  // The bytes are promoted to int before the subtraction, so a negative difference reaches
  // std::abs intact.
  for (std::size_t i = 0; i < original.pixels.size(); ++i) total += std::abs(back->pixels[i] - original.pixels[i]);
  // The mean over 64 * 48 * 3 = 9216 samples may be off by less than 3 of 255; single samples may
  // differ more.
  EXPECT_LT(total / original.pixels.size(), 3.0);
  // Red grows to the right and green downwards: swapped channels would show here.
  const Bytes right = pixelAt(*back, 63, 0), bottom = pixelAt(*back, 0, 47);
  // The original has red 255 and green 0 at (63, 0), and the reverse at (0, 47). Blue is 96
  // throughout, so red and blue swapped would give about 96 where more than 240 is expected.
  EXPECT_GT(right[0], 240);
  EXPECT_LT(right[1], 15);
  EXPECT_LT(bottom[0], 15);
  EXPECT_GT(bottom[1], 240);
}

TEST(PicturesContract, jpegQualityTradesSizeForFidelityAndAlphaIsDropped) {
  const Pictures& pictures = picturesUnderTest();
  const Picture original = pattern(64, 64, 4);
  auto low = pictures.encodeJpeg(original, 10);
  auto high = pictures.encodeJpeg(original, 95);
  ASSERT_TRUE(low.ok() && high.ok());
  // Asks for a clear gap, more than double the size, so that an encoder ignoring its quality
  // argument fails.
  EXPECT_LT(low->size() * 2, high->size());
  auto back = pictures.decode(*high);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->channels, 3);
}

TEST(PicturesContract, aJpegIsTurnedAsItsExifOrientationSays) {
  const Pictures& pictures = picturesUnderTest();
  // 40 x 20: the left half red, the right half blue.
  Picture p{40, 20, 3, {}};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) p.pixels.insert(p.pixels.end(), {x < 20 ? std::uint8_t(255) : std::uint8_t(0), 0,
                                                                  x < 20 ? std::uint8_t(0) : std::uint8_t(255)});
  auto jpeg = pictures.encodeJpeg(p, 95);
  ASSERT_TRUE(jpeg.ok());
  // An APP1 Exif segment with one entry: orientation 6, "turn 90 degrees clockwise".
  const std::string exif("\xff\xe1\x00\x22"
                         "Exif\0\0"
                         "MM\x00\x2a\x00\x00\x00\x08"
                         "\x00\x01"
                         "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                         "\x00\x00\x00\x00",
                         36);
  std::string turned = *jpeg;
  // Goes in right after the two-byte start marker. The segment's 36 bytes are its 2-byte marker
  // and the 0x22 = 34 its length field announces, which counts the field itself.
  turned.insert(2, exif);
  auto back = pictures.decode(turned);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->width, 20);
  EXPECT_EQ(back->height, 40);
  // A clockwise quarter turn brings the left half to the top, so red fills rows 0 to 19 and blue
  // rows 20 to 39. Rows 5 and 35 keep clear of the border, where JPEG blurs the colours.
  const Bytes top = pixelAt(*back, 10, 5), bottom = pixelAt(*back, 10, 35);
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 50);
  EXPECT_LT(bottom[0], 50);
  EXPECT_GT(bottom[2], 200);
}

// error needs to be just a part of the message, so an implementation may add detail around it.
struct RefusalCase {
  const char* name;
  std::string bytes;
  std::string error;
};

class PicturesRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PicturesRefusal, withAClearError) {
  const Pictures& pictures = picturesUnderTest();
  auto picture = pictures.decode(GetParam().bytes);
  ASSERT_FALSE(picture.ok());
  EXPECT_THAT(picture.error(), HasSubstr(GetParam().error));
}

// gtest builds test names from this, so a row's name must be unique within its table and hold
// letters, digits and underscores only.
const auto nameOf = [](const auto& info) { return std::string(info.param.name); };

// The size is read from the header: none of these has the pixels it announces, except
// the first two, which are real.
INSTANTIATE_TEST_SUITE_P(
    TooLarge, PicturesRefusal,
    ::testing::Values(RefusalCase{"pngOnePixelTooWide", onePixelRow(kMaxPictureSide + 1), "Picture too large: 8193 x 1"},
                      RefusalCase{"pngOnePixelTooTall", PngWriter::file(1, 8193, 8, 0, std::vector<Bytes>(8193, {0})),
                                  "Picture too large: 1 x 8193"},
                      RefusalCase{"pngHeaderOnly", pngHeaderOnly(100000, 100000), "Picture too large: 100000 x 100000"},
                      RefusalCase{"pngWidthWithTheTopBitSet", pngHeaderOnly(0xffffffffu, 1),
                                  "Picture too large: 4294967295 x 1"},
                      RefusalCase{"jpegBaseline", jpegHeader(0xc0, 9000, 10), "Picture too large: 9000 x 10"},
                      RefusalCase{"jpegProgressive", jpegHeader(0xc2, 10, 65535), "Picture too large: 10 x 65535"},
                      RefusalCase{"jpegFillBytesBeforeTheMarker",
                                  "\xff\xd8\xff\xff\xff" + jpegHeader(0xc1, 8193, 8193).substr(3),
                                  "Picture too large: 8193 x 8193"}),
    nameOf);

// These come from the implementation under test, so their bytes and sizes may differ between
// implementations. The cases therefore cut them by proportion and not at fixed offsets.
std::string realPng() { return *picturesUnderTest().encodePng(pattern(64, 64, 3)); }
std::string realJpeg() { return *picturesUnderTest().encodeJpeg(gradient(64, 64), 90); }

// A real JPEG with a segment inserted after its start marker, cut where its pixels have
// reached keep of their length: an end marker in the metadata must not make it whole.
std::string cutJpegWithSegment(const std::string& segment, double keep) {
  std::string jpeg = realJpeg();
  // The cut comes before the insertion, so the segment's size does not move it. A keep of 1 leaves
  // the file whole; 0.999 always loses at least the last byte, because the product is rounded
  // down.
  jpeg = jpeg.substr(0, static_cast<std::size_t>(static_cast<double>(jpeg.size()) * keep));
  return jpeg.insert(2, segment);
}

std::string segment(unsigned marker, const std::string& payload) {
  // The length field counts its own two bytes but not the marker: "hello" gives 7. With 16 bits
  // for it, the payload can be at most 65533 bytes.
  const std::size_t length = payload.size() + 2;
  return std::string("\xff") + static_cast<char>(marker) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xff) + payload;
}

// An EXIF block whose thumbnail is a whole JPEG of its own, end marker and all.
std::string exifWithThumbnail() {
  // The JPEG follows the Exif tag directly, with no directory between them. A reader that skips
  // the segment by its length never meets the inner end marker; one that searches for the marker
  // byte by byte does.
  return segment(0xe1, std::string("Exif\0\0", 6) + *picturesUnderTest().encodeJpeg(gradient(8, 8), 80));
}

std::string damagedIdat() {
  std::string png = realPng();
  // Xor with a nonzero mask is sure to change the byte, whatever the encoder put there, and the
  // file keeps its size.
  png[png.size() / 2] = static_cast<char>(png[png.size() / 2] ^ 0x5a);
  return png;
}

// The expected texts differ by format: a JPEG cut in its pixels is reported as truncated, a PNG
// cut there as one that cannot be decoded. jpegCutInItsHeader keeps 30 bytes: 2 of start marker,
// 18 of APP0, 9 of comment and the lone 0xff that begins the frame header's marker. The cases with
// an inserted segment carry an end marker near the front, so finding one somewhere must not be
// enough to call the file whole.
INSTANTIATE_TEST_SUITE_P(
    Damaged, PicturesRefusal,
    ::testing::Values(
        RefusalCase{"empty", "", "Picture is empty"}, RefusalCase{"text", "<html>not found</html>", "Not a PNG or JPEG picture"},
        RefusalCase{"gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", "Not a PNG or JPEG picture"},
        RefusalCase{"pngSignatureCut", PngWriter::signature().substr(0, 5), "Picture is truncated"},
        RefusalCase{"pngSignatureOnly", PngWriter::signature(), "Picture is truncated"},
        RefusalCase{"pngWithoutIhdrFirst", PngWriter::signature() + PngWriter::chunk("tEXt", "Title and some more text"),
                    "PNG picture has no IHDR header"},
        RefusalCase{"pngCutInItsPixels", realPng().substr(0, realPng().size() / 2), "Cannot decode the PNG picture"},
        RefusalCase{"pngDamagedPixels", damagedIdat(), "Cannot decode the PNG picture"},
        RefusalCase{"pngWithoutPixels", PngWriter::file(0, 5, 8, 2, {}), "Picture has no pixels"},
        RefusalCase{"jpegStartOnly", "\xff\xd8", "Picture is truncated"},
        RefusalCase{"jpegCutInItsHeader", jpegHeader(0xc0, 100, 100).substr(0, 30), "Picture is truncated"},
        RefusalCase{"jpegCutInItsPixels", realJpeg().substr(0, realJpeg().size() * 2 / 3), "Picture is truncated"},
        RefusalCase{"jpegCutWithAnEndMarkerInAComment", cutJpegWithSegment(segment(0xfe, "made \xff\xd9 here"), 0.66),
                    "Picture is truncated"},
        RefusalCase{"jpegCutWithAnExifThumbnail", cutJpegWithSegment(exifWithThumbnail(), 0.66), "Picture is truncated"},
        RefusalCase{"jpegCutJustBeforeItsEnd", cutJpegWithSegment(exifWithThumbnail(), 0.999), "Picture is truncated"},
        RefusalCase{"jpegScanBeforeFrame", std::string("\xff\xd8\xff\xda\x00\x02", 6), "JPEG picture has no frame header"},
        RefusalCase{"jpegNoMarker", std::string("\xff\xd8\x12\x34\x56", 5), "JPEG picture is damaged"},
        RefusalCase{"jpegHeaderWithoutPixels", jpegHeader(0xc0, 100, 100) + "\xff\xd9", "Cannot decode the JPEG picture"}),
    nameOf);

// bytes is a function, so the picture is encoded when the test runs and not while the table is
// registered.
struct WholeJpegCase {
  const char* name;
  std::function<std::string()> bytes;
};

class PicturesWholeJpeg : public ::testing::TestWithParam<WholeJpegCase> {};

TEST_P(PicturesWholeJpeg, isDecodedWhateverItsScansAndMetadataHold) {
  auto picture = picturesUnderTest().decode(GetParam().bytes());
  ASSERT_TRUE(picture.ok()) << picture.error();
  EXPECT_EQ(picture->width, 64);
  EXPECT_EQ(picture->height, 64);
}

// These balance the cut files above: the same thumbnail in an uncut file must not cause a refusal,
// nor may bytes after the end marker.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PicturesWholeJpeg,
    ::testing::Values(WholeJpegCase{"exifThumbnail", [] { return cutJpegWithSegment(exifWithThumbnail(), 1); }},
                      WholeJpegCase{"trailingBytesAfterTheEnd", [] { return realJpeg() + "extra"; }}),
    nameOf);

// Together with pngOnePixelTooWide this pins the limit from both sides: 8192 is accepted, 8193
// refused.
TEST(PicturesContract, aPictureExactlyAtTheSideLimitIsDecoded) {
  auto picture = picturesUnderTest().decode(onePixelRow(kMaxPictureSide));
  ASSERT_TRUE(picture.ok()) << picture.error();
  EXPECT_EQ(picture->width, kMaxPictureSide);
}

TEST(PicturesContract, anInvalidPictureIsNotEncoded) {
  Picture wrongSize = pattern(4, 4, 3);
  // Leaves 47 bytes where 4 x 4 x 3 needs 48.
  wrongSize.pixels.pop_back();
  auto png = picturesUnderTest().encodePng(wrongSize);
  ASSERT_FALSE(png.ok());
  EXPECT_EQ(png.error(), "Cannot encode an invalid picture as PNG");
  // A default-constructed Picture must be refused as well; for JPEG the wording of the error is
  // left open.
  EXPECT_FALSE(picturesUnderTest().encodeJpeg(Picture{}, 80).ok());
}

}  // namespace
}  // namespace qm::test
