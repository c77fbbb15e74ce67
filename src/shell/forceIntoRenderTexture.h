#pragma once
// Makes the camera on the same object draw through an intermediate picture, so that
// screenshots and recordings read the camera image and not an empty screen.

#include "engine/Component.h"

namespace qm {

class forceIntoRenderTexture : public Component {
 protected:
  void start() override;
};

}  // namespace qm
