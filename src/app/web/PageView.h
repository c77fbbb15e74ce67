#pragma once
// Shows each composed frame on the page's canvas, at the frame's own size: the canvas'
// drawing buffer takes the frame's pixels and the page's style stretches it over the
// screen. Frames are RGB; the canvas takes RGBA, filled in here once per frame.

#include "engine/Event.h"

#include <cstdint>
#include <vector>

namespace qm {

class ScreenFrames;
struct Picture;

class PageView {
 public:
  explicit PageView(ScreenFrames& frames);
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;
  ~PageView();

 private:
  void show(const Picture& frame);

  ScreenFrames& frames_;
  std::vector<std::uint8_t> rgba_;
  ListenerId hook_ = 0;
};

}  // namespace qm
