/*
 * Reads one field of the platform's device facts per call and caches nothing, so each answer is as
 * current as deviceFacts() itself.
 */
#include "shell/DeviceInfoSenderAnal.h"

#include "platform/Device.h"
#include "platform/Platform.h"

namespace qm {

std::string DeviceInfoSenderAnal::deviceModel() const { return platformOf(*this).device.deviceFacts().model; }

std::string DeviceInfoSenderAnal::operatingSystem() const {
  return platformOf(*this).device.deviceFacts().operatingSystem;
}

int DeviceInfoSenderAnal::systemMemorySize() const { return platformOf(*this).device.deviceFacts().systemMemoryMB; }

}  // namespace qm
