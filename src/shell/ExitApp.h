#pragma once
// The button that ends the application. What must be finished first, a recording that is
// on, say, listens to Quitting, which is raised before the device is told to quit.

#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/Device.h"
#include "platform/Platform.h"

namespace qm {

class ExitApp : public Component {
 public:
  Event<> Quitting;

  void Quit() {
    Quitting.invoke();
    platformOf(*this).device.quit();
  }
};

}  // namespace qm
