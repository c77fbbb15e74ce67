/*
 * Applies the configured category once at start; callers can set another later through the same
 * method.
 */
#include "shell/ZZZSetAudioSessionCategory.h"

#include "platform/Platform.h"

namespace qm {

bool ZZZSetAudioSessionCategory::SetAudioSessionCategory(AudioSessionCategory category) {
  Device& device = platformOf(*this).device;
  // Answered without asking the device, so false means either Android or a refusal.
  if (device.platformKind() == PlatformKind::Android) return false;
  return device.setAudioSessionCategory(category);
}

void ZZZSetAudioSessionCategory::start() {
  if (platformOf(*this).device.platformKind() == PlatformKind::Android) return;
  // The result is dropped, so a refusal at start goes unreported here.
  SetAudioSessionCategory(audioSessionCategory);
}

}  // namespace qm
