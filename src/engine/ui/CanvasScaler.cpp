#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

namespace qm {

float CanvasScaler::scaleFactor(Vec2 screen) const {
  const Vec2 ref = referenceResolution;
  // Before the window reports its size there is nothing to scale against.
  if (!(ref.x > 0 && ref.y > 0 && screen.x > 0 && screen.y > 0)) return 1;
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  const float logWidth = std::log2(screen.x / ref.x);
  const float logHeight = std::log2(screen.y / ref.y);
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

}  // namespace qm
