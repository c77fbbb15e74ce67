#pragma once
// Shows the viewer's long work on the terminal: the marker table fetch, the preloading of
// the marker pictures and each content download. On a terminal it is one bar that
// redraws in place; otherwise (a pipe, a log file) it writes a plain line when a stage
// begins, at every quarter of it, and when it ends.

#include <cstdio>
#include <string>

namespace qm {

class World;

class TerminalProgress {
 public:
  // out: where to write (stderr in the app); terminal: whether out is one.
  TerminalProgress(std::FILE* out, bool terminal);
  // Looks at the scene's progress indicators; call once a frame.
  void poll(const World& world);
  // Ends a bar still drawn, so that what follows starts on its own line.
  void finish();

  // One stage of work and how far it is, 0..1; an empty stage is idle.
  void show(const std::string& stage, float progress);

 private:
  void endStage();

  std::FILE* out_;
  bool terminal_;
  std::string stage_;
  int lastQuarter_ = -1;
  int lastPercent_ = -1;
  bool barDrawn_ = false;
};

// Whether the stream is a terminal.
bool isTerminal(std::FILE* stream);

}  // namespace qm
