#pragma once
// Lays the pages of a horizontal scroll view out side by side (the children of this
// object, its content) and, once the user has let go and the scroll has slowed down,
// eases the content to the page nearest to it, one fixed step at a time. With
// onePagePerDrag, it eases instead to the page next to the one where the drag began, in the
// drag's direction, however far or fast the drag went.

#include "engine/Component.h"
#include "engine/Math.h"

#include <vector>

namespace qm {

class RectTransform;
class ScrollRect;
class SceneObject;

class SnapScrolling : public Component {
 public:
  int panCount = 0;
  int panOffset = 0;     // the gap between pages, canvas units
  float snapSpeed = 0;   // times the fixed step length: the blend of each step
  ScrollRect* scrollRect = nullptr;
  std::vector<SceneObject*> instPans;
  // Per page, the content position at which it is centred.
  std::vector<Vec2> pansPos;
  RectTransform* contentRect = nullptr;
  Vec2 contentVector{0, 0};
  int selectedPanID = 0;
  bool isScrolling = false;
  RectTransform* first = nullptr;
  bool onePagePerDrag = false;

  // The scene calls it with true when a drag of the scroll view begins, false when it ends.
  void Scrolling(bool scroll);

 protected:
  void start() override;
  void fixedUpdate() override;

 private:
  int nearestPan(float x) const;

  int dragStartPan_ = -1;  // with onePagePerDrag: where the last drag began
  int dragTarget_ = -1;    // and the page it turned to
};

}  // namespace qm
