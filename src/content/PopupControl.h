#pragma once
// The pop-up window: a panel with a heading and a body text. Closing it is left to the
// scene (a button that hides PopupWindow).

#include "engine/Component.h"

#include <string>

namespace qm {

class SceneObject;
class Text;
class manageLoaders;

class PopupControl : public Component {
 public:
  class manageLoaders* manageLoaders = nullptr;  // found at start
  // Settings bound in the scene.
  SceneObject* PopupWindow = nullptr;
  Text* headingText = nullptr;
  Text* bodyText = nullptr;

  // Shows the pop-up with the two texts; while it is up the package progress panel is not.
  void PopupTurnOn(const std::string& heading, const std::string& body);

 protected:
  void start() override;
};

}  // namespace qm
