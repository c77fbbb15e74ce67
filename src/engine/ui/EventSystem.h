#pragma once
// Routes the pointer to the UI. It tells whether the pointer is over a UI element that takes
// pointer input, so that a tap there is left to the UI and not taken for a tap on the scene
// behind it. A scene without one gives its UI no pointer input.
//
// Elements that take pointer input: an Image with raycastTarget on, and a Button on an
// object without an Image (a Button with one takes input through its Image). Each must be
// active and enabled, with a RectTransform, under enabled canvases drawn on the screen.

#include "engine/Component.h"
#include "engine/Math.h"

#include <vector>

namespace qm {

class SceneObject;

class EventSystem : public Component {
 public:
  // There is one pointer, the primary one (Pointer), with id 0.
  static constexpr int kPrimaryPointer = 0;

  // False for any other id, without a Pointer, and while this component is off.
  bool isPointerOverUI(int pointerId = kPrimaryPointer) const;
  // The objects of the elements that take pointer input under screenPoint, each once.
  std::vector<SceneObject*> uiObjectsAt(Vec2 screenPoint) const;
};

}  // namespace qm
