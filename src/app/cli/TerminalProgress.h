#pragma once
// Shows the viewer's long work on the terminal: the marker table fetch, the preloading of
// the marker pictures and each content download. On a terminal it is one bar that
// redraws in place; otherwise (a pipe, a log file) it writes a plain line when a stage
// begins, at every quarter of it, and when it ends.

#include <cstdio>
#include <string>
#include <string_view>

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
  // What the end of the current stage says instead of "done" ("failed").
  void setOutcome(std::string outcome);
  // A line of its own: a bar drawn is cleared first and drawn again below it.
  void line(const std::string& text);
  bool terminal() const { return terminal_; }

 private:
  void endStage();
  void drawBar(float progress);

  std::FILE* out_;
  bool terminal_;
  std::string stage_;
  int lastQuarter_ = -1;
  int lastPercent_ = -1;
  bool barDrawn_ = false;
  float progress_ = 0;
  std::string outcome_;
};

// A debug line's rich-text colour tags (<color=red>, <color=#RRGGBB>, </color>, <b>, <i>)
// as terminal colours when terminal, else removed.
std::string terminalText(std::string_view line, bool terminal);

// Whether the stream is a terminal.
bool isTerminal(std::FILE* stream);

}  // namespace qm
