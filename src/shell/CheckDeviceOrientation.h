#pragma once
// Shows the menu button in portrait only, and closes the menu when the screen turns to
// landscape. A square screen counts as landscape. It acts only on a change, and takes the
// screen for landscape before its first frame, so a scene that starts in landscape sees no
// change at first.

#include "engine/Component.h"

namespace qm {

class Button;
class SceneObject;

class CheckDeviceOrientation : public Component {
 public:
  SceneObject* MenuButton = nullptr;
  Button* CloseButton = nullptr;  // the menu's close button
  bool portrait = false;          // the last class seen

 protected:
  void update() override;
};

}  // namespace qm
