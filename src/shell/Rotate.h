#pragma once
// Spins its object about the vertical axis, 100 degrees a second.

#include "engine/Component.h"
#include "engine/Math.h"

namespace qm {

class Rotate : public Component {
 public:
  Vec3 angle{0, 0, 0};  // world Euler angles, degrees

 protected:
  void start() override;
  void update() override;
};

}  // namespace qm
