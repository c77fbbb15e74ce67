#pragma once
// A row of dots under paged content, one per page, the current page's lit: where the user
// is among the pages, and that there are more.

#include "engine/Component.h"
#include "engine/Math.h"

#include <vector>

namespace qm {

class Image;
class SnapScrolling;

class PageDots : public Component {
 public:
  SnapScrolling* pages = nullptr;
  std::vector<Image*> dots;  // one per page, in page order
  Vec4 currentColour{1, 1, 1, 1};
  Vec4 otherColour{1, 1, 1, 0.3f};

 protected:
  void update() override;
};

}  // namespace qm
