/*
 * Polls the Escape key each frame and hands a new press to Press(), which acts on one panel at
 * most.
 */
#include "shell/EscapeKey.h"

#include "engine/Keyboard.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace qm {

void EscapeKey::update() {
  const Keyboard* keyboard = world().findService<Keyboard>();
  if (keyboard && keyboard->wentDownThisFrame("Escape")) Press();
}

void EscapeKey::Press() {
  for (const Closable& c : Panels) {
    // A panel under a hidden parent is skipped, even if active itself.
    if (!c.panel || !c.panel->activeInHierarchy()) continue;
    if (c.close)
      c.close();
    else
      c.panel->setActive(false);
    return;
  }
  if (QuitConfirmation) QuitConfirmation->setActive(true);
}

}  // namespace qm
