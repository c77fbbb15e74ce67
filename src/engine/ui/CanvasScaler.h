#pragma once
// Scales a screen-space canvas so that a layout made for one reference resolution keeps its
// proportions on other screens.

#include "engine/Component.h"
#include "engine/Math.h"

namespace qm {

class CanvasScaler : public Component {
 public:
  Vec2 referenceResolution{800, 600};
  // 0 fits the width, 1 the height; values between blend the two.
  float matchWidthOrHeight = 0;

  // Screen pixels per canvas unit. The ratios are blended on a logarithmic scale: a screen
  // twice as wide and half as high as the reference, at 0.5, is neither enlarged nor shrunk,
  // where a linear blend would enlarge it.
  float scaleFactor(Vec2 screenSize) const;
};

}  // namespace qm
