#pragma once
// The root of a UI: how it is drawn, in which order among other canvases, and the screen
// it lays out for. A Canvas below another one is part of it and follows its screen.

#include "engine/Component.h"
#include "engine/Math.h"

namespace qm {

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  // Higher orders are drawn over lower ones.
  int sortingOrder = 0;

  // No Canvas on any object above this one.
  bool isRootCanvas() const { return &rootCanvas() == this; }
  const Canvas& rootCanvas() const;

  // Set by the window or the app whenever the screen changes size; read through the root.
  void setScreenSize(Vec2 pixels) { screenSize_ = pixels; }
  Vec2 screenSize() const { return rootCanvas().screenSize_; }
  bool coversScreen() const { return rootCanvas().renderMode != RenderMode::WorldSpace; }
  // Screen pixels per canvas unit: the CanvasScaler's on the root, or 1.
  float scaleFactor() const;

 private:
  Vec2 screenSize_{0, 0};
};

}  // namespace qm
