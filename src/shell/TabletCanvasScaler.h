#pragma once
// How the UI scales with the screen: it fits the width, and in video mode it blends width
// and height evenly.

#include "engine/Component.h"

namespace qm {

class CanvasScaler;

class TabletCanvasScaler : public Component {
 public:
  ::qm::CanvasScaler* CanvasScaler = nullptr;  // the scaler on the same object
  float width = 0;   // the screen size in pixels at the last check
  float height = 0;

  // Called with false each time the component is enabled; the scene binds true for video
  // mode.
  void RecheckResolutionSettings(bool VideoMode);

 protected:
  void awake() override;
  void onEnable() override { RecheckResolutionSettings(false); }
};

}  // namespace qm
