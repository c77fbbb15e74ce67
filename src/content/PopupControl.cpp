/*
 * Shows the pop-up and fills its texts, switching the asset bundle loader off at start and on each
 * opening; pointers left null are skipped.
 */
#include "content/PopupControl.h"

#include "cache/manageLoaders.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Text.h"

namespace qm {

void PopupControl::start() {
  // Qualified because the member of the same name hides the class here.
  if (!manageLoaders) manageLoaders = world().find<::qm::manageLoaders>(true);
  if (manageLoaders) manageLoaders->TurnOnAssetBundleLoader(false);
}

void PopupControl::PopupTurnOn(const std::string& heading, const std::string& body) {
  if (PopupWindow) PopupWindow->setActive(true);
  if (headingText) headingText->text = heading;
  if (bodyText) bodyText->text = body;
  if (manageLoaders) manageLoaders->TurnOnAssetBundleLoader(false);
}

}  // namespace qm
