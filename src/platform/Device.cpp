#include "platform/Device.h"

namespace qm {

const char* platformKindName(PlatformKind kind) {
  switch (kind) {
    case PlatformKind::Android: return "Android";
    case PlatformKind::IOS: return "iOS";
    case PlatformKind::WindowsEditor: return "WindowsEditor";
    case PlatformKind::MacEditor: return "MacEditor";
    case PlatformKind::Linux: return "Linux";
  }
  return "Unknown";
}

}  // namespace qm
