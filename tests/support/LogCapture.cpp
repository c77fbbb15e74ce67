/*
 * Copies each line its sink receives into lines_, which the two queries search for a whole line or
 * a part.
 */
#include "support/LogCapture.h"

#include <algorithm>

namespace qm::test {

LogCapture::LogCapture(DebugLog& log)
    : log_(log), sink_(log.addSink([this](std::string_view line) { lines_.emplace_back(line); })) {}

// The sink's lambda holds this, so it is removed before lines_ is destroyed.
LogCapture::~LogCapture() { log_.removeSink(sink_); }

bool LogCapture::contains(const std::string& line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

bool LogCapture::mentions(const std::string& part) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace qm::test
