#include "shell/GameEvent.h"

#include "shell/GameEventListener.h"

#include <algorithm>
#include <cassert>

namespace qm {

void GameEvent::Raise() {
  // By index from the end, checking the bound each step: a listener that unregisters in its
  // answer (its object disabled) takes only its own entry, so those before it still answer
  // and nothing is read past the end.
  for (std::size_t i = eventListeners.size(); i > 0; --i) {
    if (i > eventListeners.size()) continue;
    eventListeners[i - 1]->OnEventRaised();
  }
}

void GameEvent::RegisterListener(GameEventListener* listener) {
  assert(listener);
  if (std::find(eventListeners.begin(), eventListeners.end(), listener) == eventListeners.end())
    eventListeners.push_back(listener);
}

void GameEvent::UnregisterListener(GameEventListener* listener) { std::erase(eventListeners, listener); }

}  // namespace qm
