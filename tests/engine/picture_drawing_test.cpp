// The drawing the viewer's own placeholder pictures are made with.
#include "engine/PictureDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

const Rgb kWhite{255, 255, 255};

Rgb at(const Picture& p, int x, int y) {
  const std::uint8_t* s = p.pixels.data() + (static_cast<std::size_t>(y) * p.width + x) * 3;
  return {s[0], s[1], s[2]};
}

bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(PictureDrawing, aFilledPictureIsRgbInOneColour) {
  const Picture p = filledPicture(7, 5, {10, 20, 30});
  ASSERT_TRUE(p.valid());
  EXPECT_EQ(p.channels, 3);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_TRUE(at(p, x, y) == (Rgb{10, 20, 30}));
}

TEST(PictureDrawing, aRectangleTakesBothCornersAndIsCutAtTheEdges) {
  Picture p = filledPicture(10, 10, {});
  fillRect(p, 2, 3, 4, 5, kWhite);
  fillRect(p, 8, 8, 30, 30, kWhite);  // runs off the picture
  int lit = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) lit += at(p, x, y) == kWhite;
  EXPECT_EQ(lit, 9 + 4);
  EXPECT_TRUE(at(p, 2, 3) == kWhite);
  EXPECT_TRUE(at(p, 4, 5) == kWhite);
  EXPECT_TRUE(at(p, 9, 9) == kWhite);
  EXPECT_FALSE(at(p, 5, 5) == kWhite);
}

TEST(PictureDrawing, aLineCoversItsThicknessAndSmoothsOnlyItsEdge) {
  Picture p = filledPicture(40, 20, {});
  strokeLine(p, {5, 10}, {35, 10}, 6, kWhite);
  EXPECT_TRUE(at(p, 20, 10) == kWhite);
  EXPECT_TRUE(at(p, 20, 12) == kWhite);  // within half the thickness
  EXPECT_EQ(at(p, 20, 13).r, 128);       // on the edge: half covered
  EXPECT_EQ(at(p, 20, 15).r, 0);         // beyond it
  EXPECT_TRUE(at(p, 3, 10) == kWhite);   // the round end reaches past the end point
  EXPECT_EQ(at(p, 0, 10).r, 0);
}

TEST(PictureDrawing, digitsStayInTheirBoxesSideBySide) {
  Picture p = filledPicture(200, 100, {});
  strokeDigits(p, "1x2", {10, 80}, 50, 4, kWhite);  // the x is skipped
  int left = 200, right = 0, top = 100, bottom = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (at(p, x, y).r > 0) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // Two digits 30 wide with a gap of twice the stroke, widened by half a stroke and the
  // smoothed pixel all round.
  EXPECT_GE(left, 10 - 3);
  EXPECT_LE(right, 10 + 30 + 8 + 30 + 3);
  EXPECT_GT(right, 10 + 30 + 8);  // the second digit is drawn
  EXPECT_GE(top, 30 - 3);
  EXPECT_LE(bottom, 80 + 3);
}

}  // namespace
}  // namespace qm
