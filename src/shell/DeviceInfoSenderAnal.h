#pragma once
// The device's facts, as the platform tells them.

#include "engine/Component.h"

#include <string>

namespace qm {

class DeviceInfoSenderAnal : public Component {
 public:
  std::string deviceModel() const;
  // Name and version.
  std::string operatingSystem() const;
  // Megabytes.
  int systemMemorySize() const;
};

}  // namespace qm
