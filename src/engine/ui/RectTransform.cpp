#include "engine/ui/RectTransform.h"

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace qm {

namespace {

const Canvas* screenCanvasRoot(const SceneObject& o) {
  const Canvas* c = o.getComponent<Canvas>();
  return c && c->isRootCanvas() && c->coversScreen() ? c : nullptr;
}

// The rectangle o's children lay out in: o's own, the screen for a screen-space root
// canvas, or an empty one at the origin for an object outside any layout.
Rect areaOf(const SceneObject& o) {
  if (const RectTransform* rt = o.getComponent<RectTransform>()) return rt->rect();
  if (const Canvas* c = screenCanvasRoot(o)) return {{0, 0}, c->screenSize()};
  return {};
}

}  // namespace

float RectTransform::canvasScale() const {
  const Canvas* c = object().getComponentInParent<Canvas>();
  return c ? c->scaleFactor() : 1.0f;
}

Rect RectTransform::rect() const {
  const SceneObject& o = object();
  if (const Canvas* c = screenCanvasRoot(o)) return {{0, 0}, c->screenSize()};

  const Rect parent = o.parent() ? areaOf(*o.parent()) : Rect{};
  const float scale = canvasScale();
  const Vec2 anchorLow = parent.min + parent.size * anchorMin;
  const Vec2 anchorSpan = parent.size * (anchorMax - anchorMin);
  const Vec2 size = anchorSpan + sizeDelta * scale;
  const Vec2 pivotAt = anchorLow + anchorSpan * pivot + anchoredPosition * scale;
  return {pivotAt - size * pivot, size};
}

}  // namespace qm
