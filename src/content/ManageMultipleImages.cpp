/*
 * Steps through the gallery of the shared description, wrapping at both ends.
 * RecheckMultipleImageList takes the count that NextImage and PreviousImage wrap by, so it has to
 * run after a new description is filled in; the list itself is read afresh for each picture.
 */
#include "content/ManageMultipleImages.h"

#include "content/parseData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Text.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void ManageMultipleImages::start() {
  findPeers();
  if (NextPreviousButtonPanel) NextPreviousButtonPanel->setActive(false);
}

// Called again before each use, so a peer missing at start can still be found later; one already
// found is kept.
void ManageMultipleImages::findPeers() {
  if (!manageImage) manageImage = world().find<ImageContent>(true);
  if (!parseData) parseData = world().find<::qm::parseData>(true);
}

void ManageMultipleImages::RecheckMultipleImageList() {
  findPeers();
  MultipleImageAmount = parseData ? static_cast<int>(parseData->dataList.image.MultipleImages.size()) : 0;
  if (NextPreviousButtonPanel) NextPreviousButtonPanel->setActive(MultipleImageAmount > 1);
  setCounter();
}

void ManageMultipleImages::NextImage() {
  // With 3 images, Index 2 wraps to 0.
  Index = Index + 1 == MultipleImageAmount ? 0 : Index + 1;
  showAtIndex();
  setCounter();
}

void ManageMultipleImages::PreviousImage() {
  Index = Index - 1;
  // With 3 images, stepping back from 0 gives -1, which becomes 2.
  if (Index < 0) Index = MultipleImageAmount - 1;
  showAtIndex();
  setCounter();
}

void ManageMultipleImages::UnloadMultipleImageUI() {
  if (NextPreviousButtonPanel) NextPreviousButtonPanel->setActive(false);
  // The next gallery starts at its first picture; the count stays until the next recheck.
  Index = 0;
}

void ManageMultipleImages::showAtIndex() {
  findPeers();
  // A description read since the last recheck may hold another list than the count says.
  const std::vector<std::string>* list = parseData ? &parseData->dataList.image.MultipleImages : nullptr;
  if (!list || Index < 0 || Index >= static_cast<int>(list->size())) {
    platformOf(*this).log.write("No gallery image at position " + std::to_string(Index + 1) + " of " +
                                std::to_string(list ? list->size() : 0));
    return;
  }
  if (manageImage) manageImage->startRoutine(manageImage->checkImage((*list)[Index]));
}

void ManageMultipleImages::setCounter() {
  // Index starts at zero and the label at one: Index 0 of 3 reads "1 / 3".
  if (ImageNumber) ImageNumber->text = std::to_string(Index + 1) + " / " + std::to_string(MultipleImageAmount);
}

}  // namespace qm
