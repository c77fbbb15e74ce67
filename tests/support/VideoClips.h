#pragma once
// Small real video clips for tests, written with OpenCV's FFmpeg encoder. Every frame is
// one flat colour that tells its number, so a test can read which frame a player shows;
// an alpha-packed clip carries beside it an alpha half that is opaque above and clear
// below. A clip with a disc shows a white disc in the middle of its picture, as tall as
// half the picture; an alpha-packed one is then opaque on the disc alone.

#include "engine/Picture.h"

#include <filesystem>
#include <string>

namespace qm::test {

struct ClipSpec {
  int width = 64;  // of the picture shown: an alpha-packed file is twice as wide
  int height = 48;
  int frames = 20;
  double fps = 10;
  bool alphaPacked = false;
  bool disc = false;
};

// The colour of frame i: red tells the number, green and blue are fixed. Far enough apart
// that the encoder's rounding never makes one frame read as another.
constexpr int redOfFrame(int i) { return 20 + 10 * (i % 22); }
inline constexpr int kClipGreen = 60;
inline constexpr int kClipBlue = 200;

// Writes the clip as MPEG-4 in an .mp4 file, or as VP8 in a .webm file (what every browser
// plays); throws when it cannot.
void writeClip(const std::filesystem::path& path, const ClipSpec& spec);
// The clip's bytes, as a server would send them, in a file of that extension.
std::string clipBytes(const ClipSpec& spec, const std::string& extension = ".mp4");

// The number of the frame a picture of such a clip shows, read at its top-left quarter's
// centre (opaque in an alpha-packed clip).
int frameNumberOf(const Picture& picture);

}  // namespace qm::test
