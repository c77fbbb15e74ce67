#pragma once
// A backing for one line of coloured text, dark or light, whichever reads better with the
// colours the text is written in: a message keeps its colour mark-up (a green success, a
// red refusal) and stays readable. Without text the backing is not drawn.

#include "engine/Component.h"
#include "engine/Math.h"

namespace qm {

class Text;

class ReadableBacking : public Component {
 public:
  Text* text = nullptr;  // bound in the scene; the image is this object's
  Vec4 dark{0, 0, 0, 1};
  Vec4 light{1, 1, 1, 1};

 protected:
  void update() override;
};

}  // namespace qm
