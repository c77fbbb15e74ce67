#pragma once
// A button that lets go of the media the players hold and then frees whatever nothing
// references any more.

#include "engine/Component.h"

namespace qm {

class AudioPlayer;
class VideoPlayer;

class UnloadUnusedAssets : public Component {
 public:
  AudioPlayer* audioSource = nullptr;
  VideoPlayer* videoPlayer = nullptr;  // the engine's own player

  void UnloadClick();
};

}  // namespace qm
