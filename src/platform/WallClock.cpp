/*
 * Reads the system time and splits it into calendar fields, local or UTC; a clock set in the
 * Platform takes precedence over this one.
 */
#include "platform/WallClock.h"

#include "platform/Platform.h"

#include <ctime>

namespace qm {
namespace {

CivilTime civil(const std::tm& t) {
  // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

class SystemWallClock final : public WallClock {
 public:
  CivilTime localNow() const override {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return civil(t);
  }
  CivilTime utcNow() const override {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    return civil(t);
  }
};

}  // namespace

const WallClock& systemWallClock() {
  static const SystemWallClock clock;
  return clock;
}

const WallClock& wallClockOf(const Platform& platform) {
  return platform.wallClock ? *platform.wallClock : systemWallClock();
}

}  // namespace qm
