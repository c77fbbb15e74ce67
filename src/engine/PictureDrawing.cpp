/*
 * Draws filled rectangles, lines and digits straight into a picture's bytes, with every pixel
 * written through one blending helper. Rectangle outlines and digits are broken down into single
 * line strokes, so the antialiasing and the clipping to the picture are done in the line code
 * alone. Pixel centres sit at whole coordinates and y runs down, as the rows are stored.
 */
#include "engine/PictureDrawing.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <initializer_list>

namespace qm {

namespace {

// Does no bounds check, so callers clip x and y first. A share within 0..1 keeps each result
// between the two colours: 200 towards 100 at 0.25 gives 175. A fourth channel keeps its value.
void blend(Picture& picture, int x, int y, Rgb colour, float share) {
  std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * picture.channels;
  const auto mix = [share](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * share));
  };
  p[0] = mix(p[0], colour.r);
  p[1] = mix(p[1], colour.g);
  p[2] = mix(p[2], colour.b);
}

// Each digit as polylines in a box one unit wide and tall, y up; a break starts a new line.
constexpr float kBreak = -1;
struct DigitPoint {
  float x, y;
};
// Indexed by the digit's value, so the order of the entries matters. The break marker lies outside
// the 0..1 box and cannot be mistaken for a point.
const std::initializer_list<DigitPoint> kDigits[10] = {
    {{0.5f, 1}, {0.15f, 0.85f}, {0.05f, 0.5f}, {0.15f, 0.15f}, {0.5f, 0}, {0.85f, 0.15f}, {0.95f, 0.5f},
     {0.85f, 0.85f}, {0.5f, 1}},
    {{0.25f, 0.8f}, {0.55f, 1}, {0.55f, 0}},
    {{0.05f, 0.75f}, {0.2f, 0.95f}, {0.5f, 1}, {0.8f, 0.95f}, {0.95f, 0.75f}, {0.9f, 0.55f}, {0.05f, 0},
     {0.95f, 0}},
    {{0.05f, 0.85f}, {0.3f, 1}, {0.7f, 1}, {0.9f, 0.85f}, {0.9f, 0.65f}, {0.7f, 0.52f}, {0.4f, 0.52f},
     {kBreak, kBreak}, {0.7f, 0.52f}, {0.95f, 0.35f}, {0.95f, 0.15f}, {0.7f, 0}, {0.3f, 0}, {0.05f, 0.15f}},
    {{0.7f, 0}, {0.7f, 1}, {0.05f, 0.3f}, {1, 0.3f}},
    {{0.9f, 1}, {0.15f, 1}, {0.1f, 0.55f}, {0.5f, 0.62f}, {0.85f, 0.5f}, {0.95f, 0.3f}, {0.85f, 0.1f}, {0.5f, 0},
     {0.1f, 0.1f}},
    {{0.85f, 0.9f}, {0.5f, 1}, {0.15f, 0.8f}, {0.05f, 0.4f}, {0.15f, 0.1f}, {0.5f, 0}, {0.85f, 0.1f},
     {0.95f, 0.3f}, {0.85f, 0.5f}, {0.5f, 0.6f}, {0.15f, 0.5f}, {0.07f, 0.35f}},
    {{0.05f, 1}, {0.95f, 1}, {0.35f, 0}},
    {{0.5f, 0.55f}, {0.15f, 0.7f}, {0.15f, 0.9f}, {0.5f, 1}, {0.85f, 0.9f}, {0.85f, 0.7f}, {0.5f, 0.55f},
     {0.1f, 0.38f}, {0.1f, 0.12f}, {0.5f, 0}, {0.9f, 0.12f}, {0.9f, 0.38f}, {0.5f, 0.55f}},
    {{0.93f, 0.65f}, {0.85f, 0.5f}, {0.5f, 0.4f}, {0.15f, 0.5f}, {0.05f, 0.7f}, {0.15f, 0.9f}, {0.5f, 1},
     {0.85f, 0.9f}, {0.95f, 0.6f}, {0.85f, 0.2f}, {0.5f, 0}, {0.15f, 0.1f}},
};

}  // namespace

// Both sides must be positive, since fillRect asserts a valid picture.
Picture filledPicture(int width, int height, Rgb colour) {
  Picture p;
  p.width = width;
  p.height = height;
  p.channels = 3;
  p.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  fillRect(p, 0, 0, width - 1, height - 1, colour);
  return p;
}

// Both corners are included. Clipping comes first, so -3 to 9 on a picture 4 wide fills columns 0
// to 3; a rectangle wholly outside, or with its corners swapped, leaves the loops empty.
void fillRect(Picture& picture, int x0, int y0, int x1, int y1, Rgb colour) {
  assert(picture.valid());
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, picture.width - 1);
  y1 = std::min(y1, picture.height - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) blend(picture, x, y, colour, 1);
}

void strokeLine(Picture& picture, Vec2 a, Vec2 b, float thickness, Rgb colour) {
  assert(picture.valid());
  // Coverage ends half a pixel beyond the half thickness, so this margin takes in every pixel the
  // stroke can touch.
  const float reach = thickness / 2 + 1;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
  const int x1 = std::min(picture.width - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
  const int y1 = std::min(picture.height - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
  const Vec2 along = b - a;
  const float length2 = glm::dot(along, along);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const Vec2 p{static_cast<float>(x), static_cast<float>(y)};
      // The nearest point on the segment, as a fraction from a to b. Clamping it rounds the ends,
      // and a zero-length line becomes a dot instead of dividing by zero.
      const float t = length2 > 0 ? std::clamp(glm::dot(p - a, along) / length2, 0.0f, 1.0f) : 0;
      const float distance = glm::length(p - (a + t * along));
      // Fades over one pixel at the edge: with thickness 2, a distance of 1 gives 0.5 and 1.5
      // gives 0.
      const float share = std::clamp(thickness / 2 + 0.5f - distance, 0.0f, 1.0f);
      if (share > 0) blend(picture, x, y, colour, share);
    }
}

void strokeRect(Picture& picture, Vec2 a, Vec2 b, float thickness, Rgb colour) {
  strokeLine(picture, a, {b.x, a.y}, thickness, colour);
  strokeLine(picture, {b.x, a.y}, b, thickness, colour);
  strokeLine(picture, b, {a.x, b.y}, thickness, colour);
  strokeLine(picture, {a.x, b.y}, a, thickness, colour);
}

void strokeDigits(Picture& picture, std::string_view digits, Vec2 bottomLeft, float height, float thickness,
                  Rgb colour) {
  const float width = 0.6f * height;
  float left = bottomLeft.x;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    // Glyph y points up while rows run down, hence the subtraction.
    const auto at = [&](DigitPoint p) { return Vec2{left + p.x * width, bottomLeft.y - p.y * height}; };
    const DigitPoint* previous = nullptr;
    for (const DigitPoint& p : kDigits[c - '0']) {
      if (p.x == kBreak) {
        previous = nullptr;
        continue;
      }
      if (previous) strokeLine(picture, at(*previous), at(p), thickness, colour);
      previous = &p;
    }
    // Height 20 and thickness 2 advance by 12 + 4 = 16 pixels. Skipped characters take no space.
    left += width + thickness * 2;
  }
}

}  // namespace qm
