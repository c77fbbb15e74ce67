#include "shell/Rotate.h"

#include "engine/Transform.h"
#include "engine/World.h"

#include <cmath>

namespace qm {

namespace {
constexpr double kDegreesPerSecond = 100;
}

void Rotate::start() { angle = transform().eulerAngles(); }

void Rotate::update() {
  // Kept within a turn: a float that grows for hours loses the fractions of a degree that
  // one frame adds, and the spin would stutter.
  angle.y = std::fmod(angle.y + static_cast<float>(kDegreesPerSecond * world().time().deltaTime), 360.0f);
  transform().setEulerAngles(angle);
}

}  // namespace qm
