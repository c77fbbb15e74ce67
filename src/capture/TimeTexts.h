#pragma once
// The moment a capture was taken, as its file name writes it.

#include "platform/WallClock.h"

#include <string>

namespace qm {

// The pattern "ddmmmyyyyhhmmss": day of the month, the minute (the pattern's "mmm" is the
// minute, not the month), the year, the hour on the 12-hour clock (01..12), the minute
// again, the second. 14 digits, no month and no AM/PM: captures at the same minute and
// second of the same 12-hour time on the same day of any month of a year share this text;
// the captures add a number to a name that is taken, so none replaces another.
std::string timeTextA(const CivilTime& t);

// The general invariant form, month/day/year and a space and 24-hour hours:minutes:seconds,
// with every '/' and ':' taken out: "MMddyyyy HHmmss".
std::string timeTextB(const CivilTime& t);

}  // namespace qm
