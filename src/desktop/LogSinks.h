#pragma once
// Where debug lines go on the desktop: the terminal, and a log file.
//
//   log.addSink(stderrLogSink());
//   if (auto file = FileLogSink::open(dataFolder + "/quillmark.log")) log.addSink(*file);

#include "engine/Result.h"
#include "platform/Log.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

// Turns the colour mark-up of a debug line (<color=green>, <color=#ff0000>, <b>, <i>,
// <size=N> and their closing tags) into ANSI escapes when ansi is set, and strips it
// otherwise. Other text, unknown tags included, is kept. With ansi set, control characters
// in the text are shown as \xNN, so that a line quoting downloaded data cannot drive the
// terminal.
std::string renderMarkup(std::string_view line, bool ansi);

// Whether fd shows colours: it is a terminal, NO_COLOR is unset or empty, and TERM is not
// "dumb".
bool wantsColour(int fd);

// Writes each line, rendered, to fd; one write per line so that lines stay whole.
DebugLog::Sink fdLogSink(int fd, bool ansi);
// Writes to stderr, in colour when stderr is a terminal (decided once, here).
DebugLog::Sink stderrLogSink();

// Appends each line, exactly as written, to a file; stamped, after the time it was
// written in UTC to the millisecond ("2027-01-04T18:45:12.345Z "), so that a slow frame or a
// stall can be placed in a run. Copies share the open file, so the sink can be handed to
// DebugLog::addSink.
class FileLogSink {
 public:
  enum class Stamps { None, Utc };

  // Opens path for appending, creating it when missing.
  static Result<FileLogSink> open(const std::string& path, Stamps stamps = Stamps::None);

  void operator()(std::string_view line) const;

 private:
  struct File;
  FileLogSink(std::shared_ptr<File> file, Stamps stamps) : file_(std::move(file)), stamps_(stamps) {}
  std::shared_ptr<File> file_;
  Stamps stamps_;
};

// The stamp of a line written at time (milliseconds since the epoch), with its space.
std::string logTimeStamp(std::int64_t unixMilliseconds);

}  // namespace qm
