/*
 * Each render step of the world calls compose(), which paints a new Picture on the CPU, keeps it
 * in last_ and hands it to the frameFinished listeners. The constructor registers that callback
 * and the destructor removes it, since the lambda holds this. Stored rows run from the top down
 * while draw rectangles count y from the bottom, so painting and pixelAt flip y in the same way.
 */
#include "support/SceneFrames.h"

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qm::test {

SceneFrames::SceneFrames(World& world, int width, int height) : world_(world), width_(width), height_(height) {
  listener_ = world_.render.addListener([this] { compose(); });
}

SceneFrames::~SceneFrames() { world_.render.removeListener(listener_); }

void SceneFrames::compose() {
  auto frame = std::make_shared<Picture>();
  frame->width = width_;
  frame->height = height_;
  frame->channels = 3;
  frame->pixels.resize(static_cast<std::size_t>(width_) * height_ * 3);
  for (std::size_t i = 0; i < frame->pixels.size(); i += 3)
    std::copy(kBackground.begin(), kBackground.end(), frame->pixels.begin() + static_cast<long>(i));

  for (const Image* image : world_.findAll<Image>()) {
    const Rect r = image->drawRect();
    // Clipped to the screen, with the far edge excluded: x from 1.5 to 4.2 paints columns 1, 2 and
    // 3. A rectangle wholly off the screen gives an empty range.
    const int x0 = std::max(0, static_cast<int>(std::floor(r.min.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(r.min.y)));
    const int x1 = std::min(width_, static_cast<int>(std::floor(r.max().x)));
    const int y1 = std::min(height_, static_cast<int>(std::floor(r.max().y)));
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(std::clamp(image->color.r, 0.0f, 1.0f) * 255),
                                 static_cast<std::uint8_t>(std::clamp(image->color.g, 0.0f, 1.0f) * 255),
                                 static_cast<std::uint8_t>(std::clamp(image->color.b, 0.0f, 1.0f) * 255)};
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        std::copy(rgb, rgb + 3, frame->pixels.begin() + ((static_cast<long>(height_ - 1 - y) * width_ + x) * 3));
  }
  last_ = frame;
  ++composed_;
  frameFinished.invoke(last_);
}

std::array<std::uint8_t, 3> pixelAt(const Picture& p, int x, int yFromBottom) {
  // The pixel must lie inside the picture. In a 4 by 3 RGB picture, (1, 0) starts at (2 * 4 + 1) *
  // 3 = 27.
  const std::size_t i = (static_cast<std::size_t>(p.height - 1 - yFromBottom) * p.width + x) * p.channels;
  return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]};
}

}  // namespace qm::test
