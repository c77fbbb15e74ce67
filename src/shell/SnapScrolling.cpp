#include "shell/SnapScrolling.h"

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "platform/Log.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

namespace {
// Canvas units per second under which a released scroll is taken to have settled.
constexpr float kSettledSpeed = 50;
}  // namespace

void SnapScrolling::start() {
  SceneObject& self = object();
  contentRect = self.getComponent<RectTransform>();
  panCount = static_cast<int>(self.childCount());
  first = panCount > 0 ? self.child(0).getComponent<RectTransform>() : nullptr;
  if (panCount > 0 && !first) {
    platformOf(*this).log.write("SnapScrolling: the first page of '" + self.name() + "' has no rectangle to lay out by");
    panCount = 0;
    return;
  }
  instPans.assign(panCount, nullptr);
  pansPos.assign(panCount, Vec2(0, 0));
  for (int k = 0; k < panCount; ++k) {
    instPans[k] = &self.child(k);
    if (k == 0) continue;
    RectTransform* page = instPans[k]->getComponent<RectTransform>();
    RectTransform* before = instPans[k - 1]->getComponent<RectTransform>();
    if (!page || !before) continue;
    // Each page one width of the first plus the gap to the right of the one before.
    page->anchoredPosition.x = before->anchoredPosition.x + first->rect().size.x / first->canvasScale() + panOffset;
    Transform& t = page->transform();
    t.setLocalPosition({t.localPosition().x, t.localPosition().y, 0});
    pansPos[k] = -page->anchoredPosition;
  }
}

void SnapScrolling::Scrolling(bool scroll) {
  isScrolling = scroll;
  if (scroll && scrollRect) scrollRect->inertia = true;
  if (!onePagePerDrag || panCount == 0 || !contentRect) return;
  const float x = contentRect->anchoredPosition.x;
  if (scroll) {
    dragStartPan_ = nearestPan(x);
    dragTarget_ = -1;
    return;
  }
  if (dragStartPan_ < 0) return;
  // An eighth of a page's step turns the page; a fling does not carry on past the next one.
  const float from = pansPos[dragStartPan_].x;
  const float step = panCount > 1 ? std::abs(pansPos[1].x - pansPos[0].x) : 0;
  int target = dragStartPan_;
  if (x < from - step / 8) target = dragStartPan_ + 1;
  if (x > from + step / 8) target = dragStartPan_ - 1;
  dragTarget_ = std::clamp(target, 0, panCount - 1);
  if (scrollRect) scrollRect->inertia = false;
}

int SnapScrolling::nearestPan(float x) const {
  // On a tie the lower index.
  float nearest = std::numeric_limits<float>::max();
  int found = 0;
  for (int k = 0; k < panCount; ++k) {
    const float distance = std::abs(x - pansPos[k].x);
    if (distance < nearest) {
      nearest = distance;
      found = k;
    }
  }
  return found;
}

void SnapScrolling::fixedUpdate() {
  if (panCount == 0 || !contentRect || !scrollRect) return;
  const float x = contentRect->anchoredPosition.x;
  // 1. At or past either end the content must not coast on.
  if (!isScrolling && (x >= pansPos.front().x || x <= pansPos.back().x)) scrollRect->inertia = false;

  // 2. The nearest page, or the one the last drag turned to.
  selectedPanID = dragTarget_ >= 0 ? dragTarget_ : nearestPan(x);

  // 3. and 4. Let a fling run out before snapping; at exactly the settled speed it snaps
  // without the inertia being touched.
  const float speed = std::abs(scrollRect->velocity().x);
  if (speed < kSettledSpeed && !isScrolling) scrollRect->inertia = false;
  if (speed > kSettledSpeed || isScrolling) return;

  // 5. A smooth step towards the page.
  const float t = std::clamp(snapSpeed * static_cast<float>(world().time().fixedDeltaTime), 0.0f, 1.0f);
  const float s = t * t * (3 - 2 * t);
  contentVector.x = pansPos[selectedPanID].x * s + x * (1 - s);
  contentVector.y = 0;
  contentRect->anchoredPosition = contentVector;
}

}  // namespace qm
