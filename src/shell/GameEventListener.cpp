/*
 * Registers on enable and remembers that event, so that disabling unregisters from the same one
 * even if Event was reassigned meanwhile.
 */
#include "shell/GameEventListener.h"

#include "shell/GameEvent.h"

namespace qm {

void GameEventListener::onEnable() {
  registeredWith_ = Event;
  if (registeredWith_) registeredWith_->RegisterListener(this);
}

void GameEventListener::onDisable() {
  if (registeredWith_) registeredWith_->UnregisterListener(this);
  registeredWith_.reset();
}

}  // namespace qm
