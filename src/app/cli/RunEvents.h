#pragma once
// What `quillmark run` tells a content editor while it runs, one line an event: the
// marker table fetched or why not (and what was used instead), the targets made, each
// marker found and lost with its name and the time, the content each found showed, each
// download or decode failure; and at the end a summary. It reads the viewer's debug log
// and what is on show in its scene; the lines go out through the terminal progress, so
// they never glue onto a bar.

#include "app/cli/FrameTimes.h"
#include "app/demo/DemoContent.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TerminalProgress;
class World;

class RunEvents {
 public:
  explicit RunEvents(TerminalProgress& terminal) : terminal_(terminal) {}

  // A debug log line, as the log writes it; kept until the next frame.
  void logLine(std::string_view line) { pending_.emplace_back(line); }
  // Reports what the frame brought; seconds is the run's own time.
  void frame(World& world, double seconds);
  // Adds the time on show of markers still found when the run ends.
  void finish(double seconds);

  // Whether a marker table was read, fetched or stored; a header alone counts.
  bool hadTable() const { return tableRead_; }

  // The summary, like the demo's, to out.
  void printSummary(std::FILE* out, int frames, const FrameTimes& frameTimes,
                    const std::string& video) const;

 private:
  struct MarkerStats {
    int found = 0;
    double secondsOnShow = 0;
    double foundAt = -1;  // while found
  };

  void handle(World& world, const std::string& line, double seconds);
  void contentShown(World& world, double seconds);
  std::string markerName(World& world, const std::string& objectName) const;
  void say(const std::string& line);

  TerminalProgress& terminal_;
  std::vector<std::string> pending_;
  bool fetchFailed_ = false;
  bool tableRead_ = false;
  int rows_ = 0;
  int targets_ = 0;
  int targetsReported_ = 0;
  int failures_ = 0;
  std::map<std::string, MarkerStats> markers_;
  std::string shownMarker_;  // the marker whose content shows now
  std::map<std::string, bool> onShow_;  // kind: on show in the last frame
  std::map<std::string, int> contentFrames_;
};

}  // namespace qm
