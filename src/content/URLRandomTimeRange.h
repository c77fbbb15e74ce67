#pragma once
// One of a marker row's eight video or model variants, as its cells hold it: the times
// stay text because they are read only when a time-range selection reaches them, and a
// time that does not read must fail there and nowhere else.

#include <string>

namespace qm {

struct URLRandomTimeRange {
  std::string URL;
  std::string StartTime;  // hours:minutes, as the editor typed it
  std::string EndTime;
  std::string Link;
};

}  // namespace qm
