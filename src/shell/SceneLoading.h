#pragma once
// Buttons that change scenes: SceneLoader goes back to the first scene of the list at once;
// LoadScene loads a named one in the background and switches when it is ready.

#include "engine/Component.h"

#include <string>

namespace qm {

class SceneLoader : public Component {
 public:
  void OnClick();
};

class LoadScene : public Component {
 public:
  std::string scene;

  void Load();
};

}  // namespace qm
