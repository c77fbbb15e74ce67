/*
 * Uses a change of canvas size as the cue to ask the device for its orientation, then announces
 * the class if it differs from the last one announced.
 */
#include "shell/OrientationWatch.h"

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "platform/Device.h"
#include "platform/Platform.h"

namespace qm {

namespace {

Orientation classify(ScreenOrientation o) {
  switch (o) {
    case ScreenOrientation::Portrait:
    case ScreenOrientation::PortraitUpsideDown: return Orientation::Portrait;
    case ScreenOrientation::LandscapeLeft:
    case ScreenOrientation::LandscapeRight: return Orientation::Landscape;
    case ScreenOrientation::Unknown: break;
  }
  return Orientation::Unknown;
}

}  // namespace

void OrientationWatch::awake() {
  Singleton::awake();
  // An object that did not become the instance leaves its canvas untouched.
  if (!isInstance()) return;
  Canvas* canvas = object().getComponent<Canvas>();
  if (!canvas) return;
  canvas->renderMode = RenderMode::ScreenSpaceOverlay;
  if (!canvas->isRootCanvas())
    if (RectTransform* rect = object().getComponent<RectTransform>()) {
      // Anchors at the parent's corners make a nested canvas change size along with its parent.
      rect->anchorMin = {0, 0};
      rect->anchorMax = {1, 1};
    }
}

void OrientationWatch::update() {
  const Canvas* canvas = object().getComponent<Canvas>();
  if (!canvas) return;
  const RectTransform* rect = object().getComponent<RectTransform>();
  const Vec2 size = rect ? rect->rect().size : canvas->screenSize();
  // size_ is empty at first, so the first frame with a canvas always measures.
  if (size_ && *size_ == size) return;
  size_ = size;
  measure();
}

void OrientationWatch::measure() {
  current = classify(platformOf(*this).device.screenOrientation());
  if (current == previous) return;
  OnChange.invoke(current);
  // Set after the announcement, so listeners still find the old class in previous while current
  // holds the new one.
  previous = current;
}

}  // namespace qm
