#pragma once
// The debug log. Lines are kept exactly as written, colour mark-up such as
// "<color=green>" ... "</color>" included; each sink decides how to show them.

#include "engine/Event.h"

#include <functional>
#include <string>
#include <string_view>

namespace qm {

class DebugLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  void write(std::string_view line) { lines_.invoke(line); }
  // A function that writes its line here, for a part that knows no log.
  Sink writer() {
    return [this](std::string_view line) { write(line); };
  }

  ListenerId addSink(Sink sink) { return lines_.addListener(std::move(sink)); }
  void removeSink(ListenerId id) { lines_.removeListener(id); }

 private:
  Event<std::string_view> lines_;
};

}  // namespace qm
