#pragma once
// The button that ends the application.

#include "engine/Component.h"
#include "platform/Device.h"
#include "platform/Platform.h"

namespace qm {

class ExitApp : public Component {
 public:
  void Quit() { platformOf(*this).device.quit(); }
};

}  // namespace qm
