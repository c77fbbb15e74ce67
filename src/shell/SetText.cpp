/*
 * Writes LinkText once at start, so later changes to it are not picked up.
 */
#include "shell/SetText.h"

#include "engine/ui/Text.h"

namespace qm {

void SetText::start() {
  if (Link) Link->text = LinkText;
}

}  // namespace qm
