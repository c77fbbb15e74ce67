/*
 * Scores both backings each frame by their worst contrast with the text's runs and colours the
 * image with the winner.
 */
#include "shell/ReadableBacking.h"

#include "engine/SceneObject.h"
#include "engine/ui/Contrast.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <algorithm>

namespace qm {

void ReadableBacking::update() {
  Image* image = object().getComponent<Image>();
  if (!image || !text) return;
  const std::vector<TextRun> runs = text->runs();
  bool empty = true;
  // The backing on which the least readable run reads best.
  float onDark = 21, onLight = 21;
  for (const TextRun& run : runs) {
    // Blank runs show no colour, so they must not sway the choice.
    if (run.text.find_first_not_of(" \t\n") == std::string::npos) continue;
    empty = false;
    onDark = std::min(onDark, contrastRatio(Vec3(run.color), Vec3(dark)));
    onLight = std::min(onLight, contrastRatio(Vec3(run.color), Vec3(light)));
  }
  // Runs scoring 5 and 15 on dark but 4 and 1.4 on light give 5 against 1.4, so dark wins, as it
  // does on a tie.
  Vec4 colour = onDark >= onLight ? dark : light;
  if (empty) colour.a = 0;
  image->color = colour;
}

}  // namespace qm
