/*
 * Takes a screenshot in one routine spread over frames: it hides the chosen objects, reads and
 * stores the composed frame, announces the path, shows the objects again and passes the file to
 * the gallery.
 */
#include "capture/SnapshotShare.h"

#include "capture/GalleryManager.h"
#include "capture/ScreenCapture.h"
#include "capture/TimeTexts.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/WallClock.h"

namespace qm {

void SnapshotShare::Snapshot() { startRoutine(CaptureScreen()); }

std::string SnapshotShare::capturePath() const {
  const Platform& p = platformOf(*this);
  return p.files.dataFolder() + "/AR_" + timeTextA(wallClockOf(p).localNow()) + ".png";
}

Routine SnapshotShare::CaptureScreen() {
  co_await nextFrame();
  setShown(objectsFromHide, false);
  // The objects are missing from the picture only once a frame has been composed without them, so
  // reading waits for this one to end.
  co_await endOfFrame();

  const std::string path = freeCapturePath(platformOf(*this).files, capturePath());
  screenImage = readFinishedFrame(*this);
  const bool stored = screenImage && storeCapture(*this, *screenImage, path, CaptureEncoding::Png);
  co_await endOfFrame();

  // A capture that could not be stored leaves the screen as it was and hands nothing on.
  if (stored) onScreenshotTaked.invoke(path);
  setShown(objectsFromHide, true);
  if (stored) {
    platformOf(*this).log.write(path);
    if (GalleryManager) GalleryManager->SaveImageToGallery(path);
  }
  screenImage = nullptr;
}

}  // namespace qm
