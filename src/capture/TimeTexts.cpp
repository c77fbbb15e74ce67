/*
 * Formats a capture's time as fixed-width digits, each part padded with zeros.
 */
#include "capture/TimeTexts.h"

#include <cstdio>

namespace qm {

std::string timeTextA(const CivilTime& t) {
  // Hours 0 and 12 both leave remainder 0 and become 12; 15 becomes 3, written 03.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%04d%02d%02d%02d", t.day, t.minute, t.year, hour12, t.minute, t.second);
  return text;
}

std::string timeTextB(const CivilTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%04d %02d%02d%02d", t.month, t.day, t.year, t.hour, t.minute, t.second);
  return text;
}

}  // namespace qm
