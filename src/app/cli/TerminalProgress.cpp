/*
 * Shows one stage of work at a time, as a bar redrawn in place or as plain lines. poll() picks the
 * stage from the scene and hands it to show(), which ends the old stage when the name changes and
 * draws only on visible progress. line() shares the bar's state, so other text can be written
 * between redraws without breaking it. terminalText() stands apart and turns rich-text tags into
 * terminal codes.
 */
#include "app/cli/TerminalProgress.h"

#include "cache/manageLoaders.h"
#include "catalogue/GetSpreadsheetData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Slider.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace qm {

bool isTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

TerminalProgress::TerminalProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

// The first condition that holds wins, so preparing markers hides a content download. The fetch
// stage shows only while there are no markers yet and stays at 0. When nothing is going on, the
// empty stage ends the last one.
void TerminalProgress::poll(const World& world) {
  const manageLoaders* loaders = world.find<manageLoaders>();
  const GetSpreadsheetData* table = world.find<GetSpreadsheetData>();
  if (loaders && loaders->CachePanel && loaders->CachePanel->activeInHierarchy() && loaders->CacheSlider) {
    show("Preparing markers", loaders->CacheSlider->normalizedValue());
  } else if (loaders && loaders->ContentPanel && loaders->ContentPanel->activeInHierarchy() && loaders->ContentSlider) {
    show("Downloading content", loaders->ContentSlider->normalizedValue());
  } else if (table && table->markers.empty() && table->fetching()) {
    show("Fetching the marker table", 0);
  } else {
    show("", 0);
  }
}

void TerminalProgress::show(const std::string& stage, float progress) {
  if (stage != stage_) {
    // Must run while stage_ still holds the old name, which the closing line prints.
    endStage();
    stage_ = stage;
    lastQuarter_ = -1;
    lastPercent_ = -1;
    progress_ = 0;
    if (stage_.empty()) return;
    if (!terminal_) std::fprintf(out_, "%s...\n", stage_.c_str());
  }
  if (stage_.empty()) return;
  const float p = std::clamp(progress, 0.0f, 1.0f);
  const int percent = static_cast<int>(std::floor(p * 100));
  if (terminal_) {
    // Called every frame, so the bar is redrawn only when the whole percent changes.
    if (percent == lastPercent_ && barDrawn_) return;
    drawBar(p);
  } else {
    const int quarter = percent / 25;
    // Progress of 0, 30 and 80 percent prints "25%" and then "75%"; a quarter that was jumped over
    // is not made up for. Keeping the maximum below stops a quarter from repeating if progress
    // falls back.
    if (quarter > lastQuarter_ && percent > 0) std::fprintf(out_, "%s: %d%%\n", stage_.c_str(), quarter * 25);
    lastQuarter_ = std::max(lastQuarter_, quarter);
  }
  lastPercent_ = percent;
}

void TerminalProgress::drawBar(float p) {
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(p * kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '-');
  // The carriage return and erase code overwrite the old bar. There is no newline, so the flush is
  // what makes it appear. At p = 0.5, 15 of the 30 cells are filled.
  std::fprintf(out_, "\r\033[K%-28s [%s] %3d%%", stage_.c_str(), bar.c_str(), static_cast<int>(std::floor(p * 100)));
  std::fflush(out_);
  barDrawn_ = true;
  progress_ = p;
}

// Used once, by the next stage to end. Set with no stage running, it waits for the end of the one
// that follows.
void TerminalProgress::setOutcome(std::string outcome) { outcome_ = std::move(outcome); }

void TerminalProgress::line(const std::string& text) {
  if (terminal_ && barDrawn_) {
    // The text takes the bar's place and the bar is drawn again underneath from the saved
    // progress_.
    std::fprintf(out_, "\r\033[K%s\n", text.c_str());
    drawBar(progress_);
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
  }
}

void TerminalProgress::endStage() {
  if (stage_.empty()) return;
  const std::string outcome = outcome_.empty() ? "done" : outcome_;
  outcome_.clear();
  if (terminal_) {
    if (barDrawn_) std::fprintf(out_, "\r\033[K%s: %s\n", stage_.c_str(), outcome.c_str());
    barDrawn_ = false;
  } else {
    std::fprintf(out_, "%s: %s\n", stage_.c_str(), outcome.c_str());
  }
  std::fflush(out_);
}

void TerminalProgress::finish() {
  endStage();
  // With the name gone, another finish() prints nothing.
  stage_.clear();
}

std::string terminalText(std::string_view line, bool terminal) {
  static const std::pair<std::string_view, const char*> kNamed[] = {
      {"red", "31"},  {"green", "32"},   {"yellow", "33"}, {"blue", "34"},  {"magenta", "35"},
      {"cyan", "36"}, {"white", "37"},   {"black", "30"},  {"grey", "90"},  {"gray", "90"},
      {"orange", "38;5;208"}, {"lime", "92"}, {"aqua", "96"}, {"purple", "35"},
  };
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '<') {
      out += line[i++];
      continue;
    }
    const std::size_t close = line.find('>', i);
    // A '<' that is never closed is ordinary text, so the rest is copied as it stands.
    if (close == std::string_view::npos) {
      out += line.substr(i);
      break;
    }
    const std::string_view tag = line.substr(i + 1, close - i - 1);
    std::string code;
    bool known = true;
    if (tag.starts_with("color=")) {
      std::string_view colour = tag.substr(6);
      // Drops the quotes around a value such as "red".
      if (!colour.empty() && (colour.front() == '"' || colour.front() == '\'')) colour = colour.substr(1, colour.size() - 2);
      if (colour.size() >= 7 && colour.front() == '#') {
        // Reads two hex digits: #ff8000 gives 255, 128 and 0, so the code is 38;2;255;128;0.
        // Digits after the sixth are ignored.
        const auto hex = [&](std::size_t at) { return std::strtol(std::string(colour.substr(at, 2)).c_str(), nullptr, 16); };
        code = "38;2;" + std::to_string(hex(1)) + ";" + std::to_string(hex(3)) + ";" + std::to_string(hex(5));
      } else {
        // The terminal's default colour, kept when the name is not in the table.
        code = "39";
        for (const auto& [name, sgr] : kNamed)
          if (colour == name) code = sgr;
      }
    } else if (tag == "/color") {
      code = "39";
    } else if (tag == "b") {
      code = "1";
    } else if (tag == "/b" || tag == "/i") {
      // Either closing tag turns off bold and italic together.
      code = "22;23";
    } else if (tag == "i") {
      code = "3";
    } else {
      known = false;
    }
    if (!known) {
      // Unknown tags stay in the text, since they may be content, such as a name in angle
      // brackets.
      out += line.substr(i, close + 1 - i);
    } else if (terminal) {
      out += "\033[" + code + "m";
    }
    i = close + 1;
  }
  // A tag left open would otherwise colour whatever the terminal prints next.
  if (terminal && out.find("\033[") != std::string::npos) out += "\033[0m";
  return out;
}

}  // namespace qm
