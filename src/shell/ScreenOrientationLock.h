#pragma once
// Fix the screen orientation of their scene at start.

#include "engine/Component.h"
#include "platform/Device.h"
#include "platform/Platform.h"

namespace qm {

class ScreenOrientationPortrait : public Component {
 protected:
  void start() override { platformOf(*this).device.setScreenOrientation(ScreenOrientation::Portrait); }
};

class ScreenOrientationLandscapeLeft : public Component {
 protected:
  void start() override { platformOf(*this).device.setScreenOrientation(ScreenOrientation::LandscapeLeft); }
};

}  // namespace qm
