#include "content/VideoFrameDisplay.h"

#include "engine/SceneObject.h"
#include "platform/MediaPlayers.h"
#include "platform/Platform.h"

namespace qm {

void VideoFrameDisplay::start() {
  if (!player) player = platformOf(*this).videoPlayer;
  if (!target) target = object().getComponent<Image>();
}

void VideoFrameDisplay::update() {
  if (!target) return;
  PicturePtr frame = player ? player->currentFrame() : nullptr;
  // An image widget without a picture draws a plain rectangle; a plane with no frame yet
  // shows nothing instead.
  target->setEnabled(frame != nullptr);
  if (!frame) {
    target->picture.reset();
    return;
  }
  target->material = frame->hasAlpha() ? transparentMaterial : opaqueMaterial;
  target->preserveAspect = preserveAspect;
  target->picture = std::move(frame);
}

}  // namespace qm
