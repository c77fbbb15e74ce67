/*
 * Compares the screen's height and width every frame with the remembered portrait flag. At 1080 x
 * 1920 with the flag false, it sets the flag and shows the button; a later 1920 x 1080 clears it
 * and hides the button again.
 */
#include "shell/CheckDeviceOrientation.h"

#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Platform.h"

#include <string>

namespace qm {

void CheckDeviceOrientation::update() {
  Platform& p = platformOf(*this);
  const ScreenSize screen = p.device.screenSize();
  const std::string w = std::to_string(screen.width);
  const std::string h = std::to_string(screen.height);
  if (screen.height > screen.width && !portrait) {
    portrait = true;
    if (MenuButton) MenuButton->setActive(true);
    p.log.write("PORTRAIT: " + h + "  >  " + w);
  } else if (screen.height <= screen.width && portrait) {
    portrait = false;
    // CloseButton's handlers run only when MenuButton is bound too.
    if (MenuButton) {
      MenuButton->setActive(false);
      // Its handlers, as a click would raise them, even though the menu may be hidden.
      if (CloseButton) CloseButton->onClick.invoke();
    }
    p.log.write("LANDSCAPE: " + h + "  < " + w);
  }
}

}  // namespace qm
