#pragma once
// Turns an icon to one of two fixed rotations as the device is held: upright in portrait,
// its own rotation in landscape left. In any other way of holding it the icon keeps its
// rotation.

#include "engine/Component.h"
#include "engine/Math.h"

namespace qm {

class RotateIcon : public Component {
 public:
  Vec3 PortraitEulerRoation{0, 0, 0};  // degrees
  Vec3 LandscapeEulerRoation{0, 0, -90};

  Quat portraitRoation() const { return eulerToRotation(PortraitEulerRoation); }
  Quat landscapeRoation() const { return eulerToRotation(LandscapeEulerRoation); }

 protected:
  void update() override;
};

}  // namespace qm
