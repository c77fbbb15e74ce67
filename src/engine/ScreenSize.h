#pragma once
// The size of the screen the viewer draws on, in pixels.

namespace qm {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

}  // namespace qm
