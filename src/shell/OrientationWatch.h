#pragma once
// Notices when the screen turns between portrait and landscape and announces the new class.
// One per World, on a screen-space canvas; it survives scene loads, so listeners of a later
// scene find the same watch and its last measurement.
//
// It measures whenever the size of its canvas changes, and on its first frame. Turning a
// screen upside down, or from landscape left to landscape right, keeps the class and
// announces nothing. On an object without a canvas (as when Instance has to make one) it
// never measures.

#include "engine/Math.h"
#include "shell/Orientation.h"
#include "engine/Singleton.h"

#include <optional>

namespace qm {

class OrientationWatch : public Singleton<OrientationWatch> {
 public:
  Orientation previous = Orientation::Unknown;  // the last announced
  Orientation current = Orientation::Landscape;  // the last measured
  OrientationChange OnChange;

 protected:
  void awake() override;
  void update() override;

 private:
  void measure();
  std::optional<Vec2> size_;  // the canvas size last measured at
};

}  // namespace qm
