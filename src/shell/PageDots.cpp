/*
 * Recolours the dots every frame from selectedPanID; an index that matches no dot leaves them all
 * in otherColour.
 */
#include "shell/PageDots.h"

#include "engine/ui/Image.h"
#include "shell/SnapScrolling.h"

namespace qm {

void PageDots::update() {
  if (!pages) return;
  for (std::size_t k = 0; k < dots.size(); ++k)
    if (dots[k]) dots[k]->color = static_cast<int>(k) == pages->selectedPanID ? currentColour : otherColour;
}

}  // namespace qm
