#pragma once
// Touch gestures that move, scale and turn their own object, from the pointer (Pointer)
// and through the main camera:
//
//   move    one finger, or the left mouse button, pressed on the object (a collider on it
//           or below it) and dragged: the object slides on the plane of its parent (the
//           parent's x-z plane, the world's without a parent), staying under the pointer
//   scale   two fingers pinched or spread, or the mouse wheel
//   rotate  two fingers twisted, or the right mouse button dragged sideways: the object
//           turns about an axis of its own
//
// While two fingers are down the one-finger drag pauses. Input over the UI (EventSystem)
// is left to the UI.

#include "engine/Component.h"
#include "engine/Math.h"

#include <optional>

namespace qm {

class MoveGesture : public Component {
 protected:
  void update() override;

 private:
  bool dragging_ = false;
  Vec3 grabOffset_{0, 0, 0};  // from the grabbed point on the plane to the object, world space
};

class ScaleGesture : public Component {
 public:
  float wheelFactor = 1.1f;  // the scale is multiplied by this for each notch away from the user

 protected:
  void update() override;

 private:
  std::optional<float> lastSpread_;  // the distance between the two fingers last frame
};

class RotateGesture : public Component {
 public:
  Vec3 axis{0, 1, 0};          // in the object's own space
  float degreesPerPixel = 0.5f;  // for the right mouse button

 protected:
  void update() override;

 private:
  std::optional<float> lastTwist_;  // the direction from the first finger to the second, degrees
};

}  // namespace qm
