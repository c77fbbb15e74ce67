#include "engine/ui/ScrollRect.h"

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {
// Below this speed (canvas units per second) coasting stops rather than creeping on.
constexpr float kRestingSpeed = 1.0f;
}  // namespace

const RectTransform* ScrollRect::view() const {
  return viewport ? viewport : object().getComponent<RectTransform>();
}

float ScrollRect::hiddenLength(int axis) const {
  const RectTransform* v = view();
  if (!content || !v) return 0;
  return content->rect().size[axis] - v->rect().size[axis];
}

Vec2 ScrollRect::normalizedPosition() const {
  Vec2 out{0, 0};
  const RectTransform* v = view();
  if (!content || !v) return out;
  const Rect c = content->rect();
  const Rect r = v->rect();
  for (int a = 0; a < 2; ++a) {
    const float hidden = c.size[a] - r.size[a];
    if (hidden > 0) out[a] = (r.min[a] - c.min[a]) / hidden;
  }
  return out;
}

void ScrollRect::setNormalizedPosition(Vec2 position) {
  const RectTransform* v = view();
  if (!content || !v) return;
  const Vec2 before = normalizedPosition();
  const float scale = content->canvasScale();
  for (int a = 0; a < 2; ++a) {
    const float hidden = hiddenLength(a);
    if (!(hidden > 0) || std::isnan(position[a])) continue;
    const float wanted = v->rect().min[a] - std::clamp(position[a], 0.0f, 1.0f) * hidden;
    content->anchoredPosition[a] += (wanted - content->rect().min[a]) / scale;
  }
  notifyIfMoved(before);
}

glm::bvec2 ScrollRect::move(Vec2 units) {
  glm::bvec2 stopped{true, true};
  const RectTransform* v = view();
  if (!content || !v) return stopped;
  const float scale = content->canvasScale();
  const bool enabled[2] = {horizontal, vertical};
  for (int a = 0; a < 2; ++a) {
    const float hidden = hiddenLength(a);
    if (!enabled[a] || !(hidden > 0)) continue;
    const float viewMin = v->rect().min[a];
    const float from = content->rect().min[a];
    const float wanted = from + units[a] * scale;
    const float to = std::clamp(wanted, viewMin - hidden, viewMin);
    content->anchoredPosition[a] += (to - from) / scale;
    stopped[a] = to != wanted;
  }
  return stopped;
}

void ScrollRect::notifyIfMoved(Vec2 before) {
  const Vec2 now = normalizedPosition();
  if (now != before) onValueChanged.invoke(now);
}

void ScrollRect::beginDrag() {
  if (!isActiveAndEnabled() || !content) return;
  dragging_ = true;
  velocity_ = {0, 0};
  lastContentPosition_ = content->anchoredPosition;
  onBeginDrag.invoke();
}

void ScrollRect::drag(Vec2 screenDelta) {
  if (!dragging_ || !content) return;
  const Vec2 before = normalizedPosition();
  move(screenDelta / content->canvasScale());
  notifyIfMoved(before);
}

void ScrollRect::endDrag() {
  const bool was = dragging_;
  dragging_ = false;
  if (!inertia) velocity_ = {0, 0};
  if (was) onEndDrag.invoke();
}

void ScrollRect::onDisable() {
  // A hidden list does not go on coasting, nor stay grabbed by a pointer it no longer sees.
  dragging_ = false;
  velocity_ = {0, 0};
}

void ScrollRect::update() {
  const float dt = static_cast<float>(world().time().deltaTime);
  if (!content || dt <= 0) return;
  if (dragging_) {
    // The speed of the drag, smoothed over a few frames so that one uneven frame does not
    // decide how far the content coasts after release.
    if (inertia) {
      const Vec2 measured = (content->anchoredPosition - lastContentPosition_) / dt;
      velocity_ += (measured - velocity_) * std::min(dt * 10, 1.0f);
    }
  } else if (velocity_ != Vec2(0, 0)) {
    if (!inertia) {
      velocity_ = {0, 0};
    } else {
      const Vec2 before = normalizedPosition();
      const glm::bvec2 stopped = move(velocity_ * dt);
      // Decay by the time elapsed, not per frame, so the content coasts as far at any
      // frame rate.
      velocity_ *= std::pow(decelerationRate, dt);
      for (int a = 0; a < 2; ++a)
        if (stopped[a] || std::abs(velocity_[a]) < kRestingSpeed) velocity_[a] = 0;
      notifyIfMoved(before);
    }
  }
  lastContentPosition_ = content->anchoredPosition;
}

}  // namespace qm
