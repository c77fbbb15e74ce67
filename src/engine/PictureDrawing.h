#pragma once
// Drawing on an RGB picture in memory, for the few pictures the viewer makes itself (its
// placeholders): plain rectangles, lines with smoothed edges and stroked digits.

#include "engine/Math.h"
#include "engine/Picture.h"

#include <cstdint>
#include <string_view>

namespace qm {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// An RGB picture of that size in one colour.
Picture filledPicture(int width, int height, Rgb colour);

// Fills the pixels x0..x1 by y0..y1, both ends included; what lies outside is cut.
void fillRect(Picture& picture, int x0, int y0, int x1, int y1, Rgb colour);

// A line of that thickness from a to b (pixel centres at integers), with round ends and an
// edge smoothed over one pixel.
void strokeLine(Picture& picture, Vec2 a, Vec2 b, float thickness, Rgb colour);

// The outline of the rectangle with corners a and b, its edges strokeLine's.
void strokeRect(Picture& picture, Vec2 a, Vec2 b, float thickness, Rgb colour);

// Digits (other characters are skipped) as strokes, each height tall and 0.6 of it wide,
// the first one's bottom left corner at bottomLeft.
void strokeDigits(Picture& picture, std::string_view digits, Vec2 bottomLeft, float height, float thickness,
                  Rgb colour);

}  // namespace qm
