#pragma once
// Pages through a row of instruction pages with horizontal swipes of the primary pointer:
// a swipe to the left shows the next page, to the right the previous one. A swipe is a
// movement between press and release within 30 degrees of horizontal, at least
// minimumTravel long. On an object with a RectTransform only presses that land on it count,
// so a tap elsewhere on the screen never turns the pages.
//
// i may run one past the last page, with the last page still shown, so that from the last
// page one swipe back always shows the page before it.

#include "engine/Component.h"
#include "engine/Math.h"

#include <vector>

namespace qm {

class SceneObject;

class Swiping : public Component {
 public:
  // The pages; the scene shows page 0 and hides the others.
  std::vector<SceneObject*> Instructions;
  Vec2 firstPressPos{0, 0};   // screen pixels
  Vec2 secondPressPos{0, 0};
  Vec2 currentSwipe{0, 0};    // the last swipe, unit length, or (0, 0)
  int i = 0;
  // Canvas units (screen pixels on an object without a RectTransform); 0: any movement.
  float minimumTravel = 0;

  void SwipeLeft();   // the next page
  void SwipeRight();  // the previous page

 protected:
  void update() override;

 private:
  void show(int page, bool shown);
  bool landsHere(Vec2 screenPoint) const;
  float travelInPixels() const;

  bool pressedHere_ = false;
};

}  // namespace qm
