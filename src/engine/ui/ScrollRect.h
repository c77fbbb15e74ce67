#pragma once
// Scrolls a content rectangle inside a viewport: dragged by the pointer, coasting with
// inertia after a fling, or placed by the scene. The content never leaves the viewport
// uncovered: it stops at either end.
//
// normalizedPosition is (0, 0) with the content's lower left corner at the viewport's and
// (1, 1) with its upper right at the viewport's; so (0, 1) shows the top left.

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"

namespace qm {

class RectTransform;

class ScrollRect : public Component {
 public:
  RectTransform* content = nullptr;
  RectTransform* viewport = nullptr;  // nullptr: this object's own RectTransform
  bool horizontal = true;
  bool vertical = true;
  bool inertia = true;
  // The share of its speed a coasting content keeps after one second.
  float decelerationRate = 0.135f;
  // Raised with the normalized position whenever the content moves.
  Event<Vec2> onValueChanged;
  // Raised as a drag begins and as it ends.
  Event<> onBeginDrag;
  Event<> onEndDrag;

  // Along an axis where the content is no larger than the viewport there is nothing to
  // scroll: the position reads 0 there and setting it does nothing.
  Vec2 normalizedPosition() const;
  void setNormalizedPosition(Vec2 position);

  // Canvas units per second.
  Vec2 velocity() const { return velocity_; }
  void setVelocity(Vec2 v) { velocity_ = v; }

  // Pointer input. delta is in screen pixels; drags move only the enabled axes.
  void beginDrag();
  void drag(Vec2 screenDelta);
  void endDrag();
  bool dragging() const { return dragging_; }

 protected:
  void update() override;
  void onDisable() override;

 private:
  const RectTransform* view() const;
  float hiddenLength(int axis) const;
  // Moves the content by units along the enabled axes, stopping at the ends. True for each
  // axis along which the content could not go all the way.
  glm::bvec2 move(Vec2 units);
  void notifyIfMoved(Vec2 before);

  Vec2 velocity_{0, 0};
  Vec2 lastContentPosition_{0, 0};
  bool dragging_ = false;
};

}  // namespace qm
