#pragma once
// A small compositor for tests that have no real one: each render step paints a screen of
// the given size with a background and then, in creation order, the rectangle of every
// active Image in its colour (pictures are not drawn), and publishes it as the finished
// frame. Enough to see which objects a frame showed.

#include "platform/ScreenFrames.h"

#include <array>
#include <cstdint>

namespace qm {
class World;
}

namespace qm::test {

class SceneFrames final : public ScreenFrames {
 public:
  // The world must outlive this object.
  SceneFrames(World& world, int width, int height);
  ~SceneFrames() override;

  PicturePtr finishedFrame() const override { return last_; }
  int framesComposed() const { return composed_; }

  static constexpr std::array<std::uint8_t, 3> kBackground{20, 20, 20};

 private:
  void compose();

  World& world_;
  int width_;
  int height_;
  unsigned long listener_ = 0;
  PicturePtr last_;
  int composed_ = 0;
};

// The RGB sample of a picture at screen pixel (x, y), y counted from the bottom.
std::array<std::uint8_t, 3> pixelAt(const Picture& picture, int x, int yFromBottom);

}  // namespace qm::test
