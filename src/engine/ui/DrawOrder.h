#pragma once
// Where a UI element stands among the others on the screen: whether it is drawn there at
// all, and in which order. Input goes to the topmost element, so both the event system
// and anything that reasons about what the user sees share these rules.

#include <cstddef>
#include <vector>

namespace qm {

class SceneObject;

// False under a disabled canvas (nested ones included) and in a world-space UI, which is
// not under any screen point.
bool drawnOnScreen(const SceneObject& o);

// Its root canvas's sorting order, then the path of sibling indices from its root (roots
// in scene order), compared in order: later siblings over earlier ones, children over
// their parent.
struct DrawKey {
  int sortingOrder = 0;
  std::vector<std::size_t> path;
  bool operator<(const DrawKey& o) const {
    if (sortingOrder != o.sortingOrder) return sortingOrder < o.sortingOrder;
    return path < o.path;
  }
};
DrawKey drawKeyOf(const SceneObject& o);

}  // namespace qm
