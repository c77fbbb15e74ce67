/*
 * Recomputes the positions of the active entries every frame, so showing or hiding one needs no
 * call here.
 */
#include "shell/MenuColumn.h"

#include "engine/SceneObject.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>

namespace qm {

void MenuColumn::update() {
  std::vector<RectTransform*> shown;
  for (SceneObject* e : Entries)
    if (e && e->activeSelf())
      if (RectTransform* rt = e->getComponent<RectTransform>()) shown.push_back(rt);
  if (shown.empty()) return;
  const RectTransform* menu = object().getComponent<RectTransform>();
  float gap = step;
  if (menu && shown.size() > 1) {
    const float height = menu->rect().size.y / menu->canvasScale();
    const float entry = shown.back()->sizeDelta.y;
    const float room = (height - top - foot - entry) / static_cast<float>(shown.size() - 1);
    // With the default distances, a menu 800 units high and ten entries of 50 give (800 - 110 -
    // 100 - 50) / 9 = 60, just under step. The clamp needs entry to be no greater than step.
    gap = std::clamp(room, entry, step);
  }
  float y = -top;
  for (RectTransform* rt : shown) {
    rt->anchoredPosition.y = y;
    y -= gap;
  }
}

}  // namespace qm
