#pragma once
// Routes the pointer to the UI. It tells whether the pointer is over a UI element that takes
// pointer input, so that a tap there is left to the UI and not taken for a tap on the scene
// behind it. A scene without one gives its UI no pointer input.
//
// Elements that take pointer input: an Image with raycastTarget on, and a Button on an
// object without an Image (a Button with one takes input through its Image). Each must be
// active and enabled, with a RectTransform, under enabled canvases drawn on the screen.
//
// Clicks: a press goes to the topmost element under the pointer (the canvas of the highest
// sorting order, then the element drawn last, later siblings over earlier ones and children
// over their parent), and to the nearest Button on it or above it. Releasing over an element
// that leads to the same button clicks it.

#include "engine/Component.h"
#include "engine/Math.h"

#include <vector>

namespace qm {

class Button;
class InputField;
class ScrollRect;
class SceneObject;

class EventSystem : public Component {
 public:
  // There is one pointer, the primary one (Pointer), with id 0.
  static constexpr int kPrimaryPointer = 0;

  // False for any other id, without a Pointer, and while this component is off.
  bool isPointerOverUI(int pointerId = kPrimaryPointer) const;
  // The objects of the elements that take pointer input under screenPoint, each once.
  std::vector<SceneObject*> uiObjectsAt(Vec2 screenPoint) const;
  // The same, topmost first.
  std::vector<SceneObject*> uiObjectsTopmostFirst(Vec2 screenPoint) const;
  // The button that a press at screenPoint would go to, if any.
  Button* buttonAt(Vec2 screenPoint) const;
  // The field that has the keyboard, if any.
  InputField* focusedField() const { return focused_; }

  void update() override;

 private:
  void focus(InputField* field);

  Button* pressed_ = nullptr;
  InputField* focused_ = nullptr;
  ScrollRect* dragged_ = nullptr;
};

}  // namespace qm
