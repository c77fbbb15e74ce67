/*
 * Paints two small banded pictures in memory, encodes each as PNG and pairs the bytes with the
 * category text and the address they will be served from. Nothing here depends on time or chance,
 * so equal arguments give equal pixels.
 */
#include "categories/DemoCategories.h"

#include "engine/Picture.h"
#include "platform/Pictures.h"

#include <cmath>
#include <cstdint>

namespace qm {
namespace {

// Diagonal bands of two colours over a soft vertical shade, with a ring in the middle.
Picture bandedPicture(const std::uint8_t a[3], const std::uint8_t b[3], int bandWidth) {
  Picture p;
  p.width = 320;
  p.height = 200;
  p.channels = 3;
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // With a bandWidth of 24, sums x + y from 0 to 23 take colour a, 24 to 47 colour b, and so
      // on.
      const bool band = ((x + y) / bandWidth) % 2 == 0;
      const double dx = x - p.width / 2.0, dy = y - p.height / 2.0;
      const double r = std::sqrt(dx * dx + dy * dy);
      const bool ring = r > 52 && r < 64;
      const double shade = 0.7 + 0.3 * (1.0 - double(y) / p.height);
      for (int c = 0; c < 3; ++c) {
        // The shade falls from 1.0 in the top row to about 0.70 in the bottom one, and the ring
        // ignores it. No value exceeds 245 with the colours used here, so the cast to a byte only
        // drops the fraction.
        const double v = ring ? 245 : (band ? a[c] : b[c]) * shade;
        p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 3 + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
  return p;
}

}  // namespace

std::vector<DemoCategory> demoCategories(const std::string& pictureBaseUrl, const Pictures& pictures) {
  const std::uint8_t teal[3] = {20, 150, 160}, navy[3] = {20, 40, 110};
  const std::uint8_t amber[3] = {230, 150, 30}, wine[3] = {130, 30, 60};
  struct Source {
    CategoryMetadata metadata;
    std::string pictureName;
    Picture picture;
  };
  Source sources[] = {
      {{1, "City posters",
        "Posters around the old town come alive: point the camera at a poster to see its story.", "", "Download",
        "Visit the website", "https://example.org/city-posters", nullptr},
       "category-1.png", bandedPicture(teal, navy, 24)},
      {{2, "Exhibition",
        "The exhibition's prints carry videos, sound and 3D models from the artists' studios.", "", "Download",
        "Opening hours", "https://example.org/exhibition", nullptr},
       "category-2.png", bandedPicture(amber, wine, 16)},
  };
  std::vector<DemoCategory> out;
  for (Source& s : sources) {
    s.metadata.ImageURL = pictureBaseUrl + "/" + s.pictureName;
    auto png = pictures.encodePng(s.picture);
    // A picture that fails to encode leaves png empty; its category is still listed, with its
    // ImageURL set.
    out.push_back({s.metadata, s.pictureName, png ? std::move(png).value() : std::string()});
  }
  return out;
}

}  // namespace qm
