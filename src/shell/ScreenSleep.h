#pragma once
// Keeping the screen awake. DontSleep asks for it at start; ScreenAliveSettings sets either
// way when it is created, so in a scene with both, DontSleep has the last word. The setting
// lasts until something changes it, in this scene or a later one.

#include "engine/Component.h"

namespace qm {

enum class SleepTimeOutSetting { Default = 0, NeverSleep = 1 };

class DontSleep : public Component {
 protected:
  void start() override;
};

class ScreenAliveSettings : public Component {
 public:
  SleepTimeOutSetting SleepSettings = SleepTimeOutSetting::Default;

 protected:
  void awake() override;
};

}  // namespace qm
