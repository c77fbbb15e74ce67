#pragma once
// Follows a GameEvent while its object is enabled, and answers it with the scene's reaction.

#include "engine/Component.h"
#include "engine/Event.h"

#include <memory>

namespace qm {

class GameEvent;

class GameEventListener : public Component {
 public:
  // The event to follow, set by the scene. Shared, so that it outlives this listener.
  std::shared_ptr<GameEvent> Event;
  // The scene's reaction.
  ::qm::Event<> Response;

  void OnEventRaised() { Response.invoke(); }

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  // The event registered with, which the scene may since have replaced in Event.
  std::shared_ptr<GameEvent> registeredWith_;
};

}  // namespace qm
