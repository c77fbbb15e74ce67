#pragma once
// Store-listing pictures: a PNG of the whole screen, named after its size, with the
// interface panels hidden for it. Started by a button or by the key A, unless a text field
// has the keyboard.

#include "engine/Component.h"
#include "engine/Picture.h"

#include <string>
#include <vector>

namespace qm {

class SceneObject;

class ScreenshotsForStores : public Component {
 public:
  PicturePtr ImageToShare;                // the last capture
  std::vector<SceneObject*> HideUIPanels;  // bound in the scene
  std::string path;                        // the last stored capture

  void SnapshotTrigger();
  // The data folder + "/ARApp_" + width + "x" + height + "_" + time text A + ".png", with
  // "_2", "_3", ... added while that name is taken.
  std::string capturePath(int width, int height) const;

 protected:
  void update() override;

 private:
  Routine Screenshoting();
};

}  // namespace qm
