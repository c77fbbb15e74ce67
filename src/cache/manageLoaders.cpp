/*
 * Drives the cache and content progress bars, their percentage labels and the link button. Callers
 * push progress in, and unbound scene objects are skipped, so a scene may bind only some of them.
 */
#include "cache/manageLoaders.h"

#include "cache/TrackerLoaderAndDispatch.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "platform/Device.h"
#include "platform/Platform.h"

namespace qm {

std::string percentageText(float progress) {
  const float percent = progress * 100.0f;
  // The cast drops the fraction, so 0.999 reads "99%" and "100%" waits for full progress.
  return std::to_string(static_cast<int>(percent)) + "%";
}

namespace {

void show(SceneObject* panel, bool shown) {
  if (panel) panel->setActive(shown);
}

void setBar(Slider* bar, Text* label, float progress) {
  if (bar) bar->setValue(progress);
  if (label) label->text = percentageText(progress);
}

}  // namespace

void manageLoaders::start() {
  if (!parseData) parseData = world().find<ContentDispatch>();
  show(CachePanel, false);
}

void manageLoaders::LoadingCache(float progress) { setBar(CacheSlider, CachePercentageText, progress); }

void manageLoaders::ContentProgress(float progress) { setBar(ContentSlider, ContentPercentageText, progress); }

void manageLoaders::TurnOnLoader(bool status) {
  if (status) {
    show(ContentPanel, true);
    return;
  }
  // Zeroed on hiding, so the next download does not open with the last one's progress.
  show(ContentPanel, false);
  setBar(ContentSlider, ContentPercentageText, 0.0f);
}

void manageLoaders::CheckLinkButtonStatus() {
  if (!parseData) parseData = world().find<ContentDispatch>();
  const std::string link = parseData ? parseData->CurrentLink() : std::string();
  // No link, or no dispatcher, hides the button. With a link but no connection it keeps its
  // present state.
  if (link.empty()) {
    show(LinkButton, false);
  } else if (platformOf(*this).device.isOnline()) {
    show(LinkButton, true);
  }
}

void manageLoaders::UnloadLinkButton() { show(LinkButton, false); }

}  // namespace qm
