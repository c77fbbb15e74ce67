#pragma once
// The calendar date and time, local and UTC, for names that carry the moment a file was
// made. Tests put a fixed clock in the Platform bundle; without one the system's is used.

namespace qm {

struct Platform;

struct CivilTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual CivilTime localNow() const = 0;
  virtual CivilTime utcNow() const = 0;
};

// The system's clock, in the time zone of the process.
const WallClock& systemWallClock();
// The bundle's clock, or the system's when the bundle has none.
const WallClock& wallClockOf(const Platform& platform);

}  // namespace qm
