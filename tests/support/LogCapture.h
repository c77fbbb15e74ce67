#pragma once
// Keeps every line written to a DebugLog while it lives.

#include "platform/Log.h"

#include <string>
#include <vector>

namespace qm::test {

class LogCapture {
 public:
  explicit LogCapture(DebugLog& log);
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(const std::string& line) const;
  // True when some line contains part.
  bool mentions(const std::string& part) const;
  void clear() { lines_.clear(); }

 private:
  DebugLog& log_;
  ListenerId sink_;
  std::vector<std::string> lines_;
};

}  // namespace qm::test
