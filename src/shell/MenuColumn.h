#pragma once
// Lays the shown entries of a menu out one under another from its top, so that an entry
// that appears later (the admin ones) takes the next free place instead of landing on
// another. When they would reach into the space kept at the foot (the link text), the
// steps between them shrink to fit, down to the entries' own height.

#include "engine/Component.h"

#include <vector>

namespace qm {

class SceneObject;

class MenuColumn : public Component {
 public:
  std::vector<SceneObject*> Entries;  // in menu order; each anchored at the top
  float top = 110;    // canvas units from the menu's top to the first entry's top edge
  float step = 62;    // from one entry's top edge to the next, where there is room
  float foot = 100;   // canvas units kept free at the menu's foot

 protected:
  void update() override;
};

}  // namespace qm
