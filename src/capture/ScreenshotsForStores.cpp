#include "capture/ScreenshotsForStores.h"

#include "capture/ScreenCapture.h"
#include "capture/TimeTexts.h"
#include "engine/Keyboard.h"
#include "engine/World.h"
#include "engine/ui/EventSystem.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/WallClock.h"

namespace qm {

void ScreenshotsForStores::update() {
  const Keyboard* keyboard = world().findService<Keyboard>();
  if (!keyboard || !keyboard->wentDownThisFrame("A")) return;
  // An A typed into a field is a letter: hiding the canvas for the capture would take the
  // keyboard from the field, and each letter would leave a screen-sized picture behind.
  for (const EventSystem* events : world().findAll<EventSystem>())
    if (events->focusedField()) return;
  startRoutine(Screenshoting());
}

void ScreenshotsForStores::SnapshotTrigger() { startRoutine(Screenshoting()); }

std::string ScreenshotsForStores::capturePath(int width, int height) const {
  const Platform& p = platformOf(*this);
  return p.files.dataFolder() + "/ARApp_" + std::to_string(width) + "x" + std::to_string(height) + "_" +
         timeTextA(wallClockOf(p).localNow()) + ".png";
}

Routine ScreenshotsForStores::Screenshoting() {
  co_await nextFrame();
  setShown(HideUIPanels, false);
  co_await endOfFrame();

  ImageToShare = nullptr;
  ImageToShare = readFinishedFrame(*this);
  bool stored = false;
  if (ImageToShare) {
    const std::string name =
        freeCapturePath(platformOf(*this).files, capturePath(ImageToShare->width, ImageToShare->height));
    stored = storeCapture(*this, *ImageToShare, name, CaptureEncoding::Png);
    if (stored) path = name;
  }
  co_await endOfFrame();

  if (stored) platformOf(*this).log.write("Saved Screenshot: " + path);
  setShown(HideUIPanels, true);
}

}  // namespace qm
