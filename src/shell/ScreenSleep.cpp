/*
 * Passes a sleep timeout to the device once per component, and does not restore the earlier one
 * afterwards.
 */
#include "shell/ScreenSleep.h"

#include "platform/Device.h"
#include "platform/Platform.h"

namespace qm {

void DontSleep::start() { platformOf(*this).device.setSleepTimeout(SleepTimeout::NeverSleep); }

void ScreenAliveSettings::awake() {
  // Any setting other than NeverSleep, Default included, hands the timeout back to the system.
  platformOf(*this).device.setSleepTimeout(SleepSettings == SleepTimeOutSetting::NeverSleep ? SleepTimeout::NeverSleep
                                                                                           : SleepTimeout::SystemSetting);
}

}  // namespace qm
