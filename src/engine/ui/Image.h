#pragma once
// Draws a picture (or a plain colour, without one) over its RectTransform.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Picture.h"
#include "engine/ui/RectTransform.h"

namespace qm {

enum class ImageMaterial {
  Default,      // drawn opaque where the picture is
  Transparent,  // blended by the picture's alpha and the colour's
};

class Image : public Component {
 public:
  PicturePtr picture;
  Vec4 color{1, 1, 1, 1};  // RGBA, 0..1, multiplied into the picture
  ImageMaterial material = ImageMaterial::Default;
  bool preserveAspect = false;
  bool raycastTarget = true;  // whether it stops pointer input

  // How much of the picture is shown, from its left edge: 0..1.
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float amount);

  // Where the picture is drawn, in screen pixels: the whole rect, or with preserveAspect
  // the largest rect of the picture's proportions centred inside it.
  Rect drawRect() const;

 private:
  float fillAmount_ = 1;
};

}  // namespace qm
