#include "shell/TabletCanvasScaler.h"

#include "engine/SceneObject.h"
#include "engine/ui/CanvasScaler.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void TabletCanvasScaler::awake() {
  CanvasScaler = object().getComponent<::qm::CanvasScaler>();
  if (!CanvasScaler) platformOf(*this).log.write("TabletCanvasScaler: there is no canvas scaler on '" + object().name() + "'");
}

void TabletCanvasScaler::RecheckResolutionSettings(bool VideoMode) {
  if (!CanvasScaler) return;
  if (VideoMode) {
    CanvasScaler->matchWidthOrHeight = 0.5f;
    return;
  }
  // Tablets fit the width too, so their sizes need no case of their own.
  CanvasScaler->matchWidthOrHeight = 0;
  const ScreenSize screen = platformOf(*this).device.screenSize();
  width = static_cast<float>(screen.width);
  height = static_cast<float>(screen.height);
}

}  // namespace qm
