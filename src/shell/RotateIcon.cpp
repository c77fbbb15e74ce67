/*
 * Polls the device's orientation on each update and rebuilds the rotation from the Euler fields,
 * so changed angles apply at the next update.
 */
#include "shell/RotateIcon.h"

#include "engine/Transform.h"
#include "platform/Device.h"
#include "platform/Platform.h"

namespace qm {

void RotateIcon::update() {
  switch (platformOf(*this).device.deviceOrientation()) {
    case DeviceOrientation::Portrait: transform().setRotation(portraitRoation()); break;
    case DeviceOrientation::LandscapeLeft: transform().setRotation(landscapeRoation()); break;
    default: break;
  }
}

}  // namespace qm
