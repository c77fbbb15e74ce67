#pragma once
// A screenshot stored as a PNG in the data folder, with chosen objects hidden for it; its
// path is announced and the file is handed to the gallery.

#include "engine/Component.h"
#include "engine/Picture.h"
#include "engine/StringEvent.h"

#include <vector>

namespace qm {

class GalleryManager;
class SceneObject;

class SnapshotShare : public Component {
 public:
  class GalleryManager* GalleryManager = nullptr;  // bound in the scene
  PicturePtr screenImage;                          // the capture in progress
  std::vector<SceneObject*> objectsFromHide;       // bound in the scene; empty entries skipped
  StringEvent onScreenshotTaked;                   // the path of each stored file

  void Snapshot();
  // The data folder + "/AR_" + time text A (local time) + ".png": the name a capture takes,
  // with "_2", "_3", ... added while it is taken.
  std::string capturePath() const;

 private:
  Routine CaptureScreen();
};

}  // namespace qm
