#pragma once
// Shows a video player's current frame on an image widget, every frame: frames with alpha
// (an alpha-packed video) with the transparent material, others with the opaque one.
// While the player has nothing to show the widget draws nothing. A frame keeps its
// proportions: it fills the widget's rect as far as it can, centred, as a picture on the
// image plane keeps its own; an alpha-packed frame is its colour half.

#include "engine/Component.h"
#include "engine/ui/Image.h"

namespace qm {

class VideoPlayer;

class VideoFrameDisplay : public Component {
 public:
  // Settings bound in the scene.
  VideoPlayer* player = nullptr;  // the platform's external player when unset
  Image* target = nullptr;        // the Image on this object when unset
  ImageMaterial transparentMaterial = ImageMaterial::Transparent;
  ImageMaterial opaqueMaterial = ImageMaterial::Default;
  bool preserveAspect = true;  // false stretches every frame over the whole rect

 protected:
  void start() override;
  void update() override;
};

}  // namespace qm
