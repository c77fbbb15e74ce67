/*
 * Takes a screenshot in steps spread over frames: Snapshot hides the panels, then Screenshoting
 * waits for the frame to end, reads it, stores it and updates the preview and panels.
 * ScreenshotPath and ImageToShare change only once the file is stored, so a failed capture leaves
 * both at their previous values.
 */
#include "capture/getScreenshotImage.h"

#include "capture/GalleryManager.h"
#include "capture/ScreenCapture.h"
#include "capture/TimeTexts.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Image.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/WallClock.h"

namespace qm {

void getScreenshotImage::start() { GalleryManager = world().find<class GalleryManager>(); }

std::string getScreenshotImage::capturePath() const {
  const Platform& p = platformOf(*this);
  return p.files.dataFolder() + "/" + ScreenhotName + timeTextB(wallClockOf(p).utcNow()) + ".jpg";
}

void getScreenshotImage::Snapshot() {
  setShown({AllPanel, CameraPanel, scanLine}, false);
  startRoutine(Screenshoting());
}

Routine getScreenshotImage::Screenshoting() {
  co_await endOfFrame();
  const std::string path = freeCapturePath(platformOf(*this).files, capturePath());
  PicturePtr frame = readFinishedFrame(*this);
  if (!frame || !storeCapture(*this, *frame, path, CaptureEncoding::Jpeg, 75)) {
    // Back to where the user was, with the last good capture still in the preview.
    setShown({AllPanel, CameraPanel, scanLine}, true);
    co_return;
  }
  ScreenshotPath = path;
  ImageToShare = std::move(frame);
  if (SelectedImage) {
    SelectedImage->picture = ImageToShare;
    if (SelectedImage->object().childCount() > 0) SelectedImage->object().child(0).setActive(false);
  }
  co_await endOfFrame();

  // CameraPanel is left out: after a stored capture it stays hidden, whereas the failure branch
  // above shows it again.
  setShown({UploadUpdatePanel, AllPanel, scanLine}, true);
  if (GalleryManager) GalleryManager->SaveImageToGallery(ScreenshotPath);
  platformOf(*this).device.vibrate();
}

}  // namespace qm
