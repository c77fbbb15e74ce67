#pragma once
// The Esc key steps back: it closes the topmost panel or menu that is open, and from the
// main view, with nothing open, asks whether to quit.

#include "engine/Component.h"

#include <functional>
#include <vector>

namespace qm {

class SceneObject;

class EscapeKey : public Component {
 public:
  struct Closable {
    SceneObject* panel = nullptr;
    std::function<void()> close;  // empty: the panel is hidden
  };
  // Topmost first: one press closes the first of them that is shown.
  std::vector<Closable> Panels;
  // Shown by a press with none of Panels open; it belongs among Panels too, so that a
  // second press takes the question back.
  SceneObject* QuitConfirmation = nullptr;

  void Press();

 protected:
  void update() override;
};

}  // namespace qm
