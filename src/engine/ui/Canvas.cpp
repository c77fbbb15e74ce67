/*
 * Finds the topmost canvas above an object and takes the UI's scale from it.
 */
#include "engine/ui/Canvas.h"

#include "engine/SceneObject.h"
#include "engine/ui/CanvasScaler.h"

namespace qm {

const Canvas& Canvas::rootCanvas() const {
  const Canvas* root = this;
  for (const SceneObject* o = object().parent(); o; o = o->parent())
    if (const Canvas* c = o->getComponent<Canvas>()) root = c;
  return *root;
}

float Canvas::scaleFactor() const {
  const Canvas& root = rootCanvas();
  if (root.renderMode == RenderMode::WorldSpace) return 1;
  // A disabled scaler counts as none, and scalers on nested canvases are not asked.
  const CanvasScaler* scaler = root.object().getComponent<CanvasScaler>();
  return scaler && scaler->enabled() ? scaler->scaleFactor(root.screenSize_) : 1.0f;
}

}  // namespace qm
