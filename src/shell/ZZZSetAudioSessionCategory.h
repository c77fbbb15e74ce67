#pragma once
// Sets the audio session category where the platform has audio sessions (iOS). Android has
// none: there the component does nothing, and so does a platform that refuses.

#include "engine/Component.h"
#include "platform/Device.h"

namespace qm {

class ZZZSetAudioSessionCategory : public Component {
 public:
  AudioSessionCategory audioSessionCategory = AudioSessionCategory::SoloAmbient;

  // True when the platform took the category; always false on Android.
  bool SetAudioSessionCategory(AudioSessionCategory category);

 protected:
  void start() override;
};

}  // namespace qm
