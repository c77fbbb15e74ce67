#pragma once
// A shared event asset: it lives outside every scene, and the scenes' listeners follow it.
// Whoever raises it need not know who answers.

#include <vector>

namespace qm {

class GameEventListener;

class GameEvent {
 public:
  // The listeners following this event, each at most once, in the order they registered.
  std::vector<GameEventListener*> eventListeners;

  // Every listener answers, the last registered first.
  void Raise();
  void RegisterListener(GameEventListener* listener);
  void UnregisterListener(GameEventListener* listener);
};

}  // namespace qm
