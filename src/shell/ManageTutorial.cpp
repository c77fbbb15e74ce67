#include "shell/ManageTutorial.h"

#include "engine/SceneObject.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

namespace qm {

void ManageTutorial::awake() {
  const bool skipped = platformOf(*this).preferences.get(kTutorialKey) == 1;
  if (TutorialPanel) TutorialPanel->setActive(!(skipped && UsePreferenceStore));
}

void ManageTutorial::Skip() {
  Platform& p = platformOf(*this);
  p.preferences.set(kTutorialKey, 1);
  // At once: a user who skips and then closes the app must not see the tutorial again.
  if (Status saved = p.preferences.save(); !saved)
    p.log.write("Could not save that the tutorial was skipped: " + saved.error());
  if (TutorialPanel) TutorialPanel->setActive(false);
}

}  // namespace qm
