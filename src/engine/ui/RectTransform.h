#pragma once
// The layout of a UI element: where its rectangle sits inside its parent's.
//
// Screen pixels have their origin at the bottom left of the screen, y up. The anchors are
// fractions of the parent's rectangle; anchoredPosition places the pivot relative to the
// anchors, and sizeDelta is how much larger than the anchors' span the rectangle is. Both
// are canvas units, which a CanvasScaler turns into pixels. Layout ignores the Transform's
// rotation and scale.

#include "engine/Component.h"
#include "engine/Math.h"

namespace qm {

struct Rect {
  Vec2 min{0, 0};
  Vec2 size{0, 0};

  Vec2 max() const { return min + size; }
  Vec2 center() const { return min + size * 0.5f; }
  // The lower edges belong to the rectangle and the upper ones do not, so that two
  // rectangles side by side never both claim a point.
  bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < min.x + size.x && p.y < min.y + size.y; }
};

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // In screen pixels, from the parent's rectangle. A root canvas drawn on the screen covers
  // the screen size it was given; an element with no parent rectangle (a world-space
  // canvas) lays out around the origin of its own plane.
  Rect rect() const;
  bool contains(Vec2 screenPoint) const { return rect().contains(screenPoint); }
  // Screen pixels per canvas unit, from the root canvas above (1 without one).
  float canvasScale() const;

  // Shorthand for the common layouts.
  void stretchToParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
  }
};

}  // namespace qm
