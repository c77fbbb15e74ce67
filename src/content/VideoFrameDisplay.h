#pragma once
// Shows a video player's current frame on an image widget, every frame: frames with alpha
// (an alpha-packed video) with the transparent material, others with the opaque one.
// While the player has nothing to show the widget draws nothing.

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

 protected:
  void start() override;
  void update() override;
};

}  // namespace qm
