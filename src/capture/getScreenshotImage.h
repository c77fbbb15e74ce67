#pragma once
// A screenshot stored as a JPEG in the data folder and shown in a preview: the interface
// panels are hidden for it, and afterwards the user is left on the upload panel with the
// capture in the preview. The file goes to the gallery and the device vibrates.

#include "engine/Component.h"
#include "engine/Picture.h"

#include <string>

namespace qm {

class GalleryManager;
class Image;
class SceneObject;

class getScreenshotImage : public Component {
 public:
  PicturePtr ImageToShare;                         // the last capture, shown by the preview
  class GalleryManager* GalleryManager = nullptr;  // found at start
  Image* SelectedImage = nullptr;  // the preview; its first child is a placeholder
  SceneObject* AllPanel = nullptr;
  SceneObject* UploadUpdatePanel = nullptr;
  SceneObject* CameraPanel = nullptr;
  SceneObject* scanLine = nullptr;
  std::string ScreenshotPath;  // the last stored capture
  std::string ScreenhotName = "BrenmoorAR_";

  void Snapshot();
  // The data folder + "/" + ScreenhotName + time text B (UTC) + ".jpg", with "_2", "_3",
  // ... added while that name is taken.
  std::string capturePath() const;

 protected:
  void start() override;

 private:
  Routine Screenshoting();
};

}  // namespace qm
