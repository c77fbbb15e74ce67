#pragma once
// The gallery controls: a previous and a next button and a counter that reads
// "position / count" over the description's list of image URLs. Stepping wraps around and
// loads the picture at the new position through the image component.

#include "content/ContentComponents.h"

#include <string>

namespace qm {

class SceneObject;
class Text;
class parseData;

class ManageMultipleImages : public MultipleImagesContent {
 public:
  // References bound in the scene (found when left unset).
  ImageContent* manageImage = nullptr;
  class parseData* parseData = nullptr;
  // Settings bound in the scene.
  SceneObject* NextPreviousButtonPanel = nullptr;  // holds the two buttons and the counter
  Text* ImageNumber = nullptr;                     // the counter
  int MultipleImageAmount = 0;  // URLs in the gallery list
  int Index = 0;                // 0-based position of the picture on show

  void RecheckMultipleImageList() override;
  // Bound to the panel's buttons.
  void PreviousImage();
  void NextImage();
  void UnloadMultipleImageUI() override;

 protected:
  void start() override;

 private:
  void findPeers();
  void showAtIndex();
  void setCounter();
};

}  // namespace qm
