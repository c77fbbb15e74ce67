/*
 * Turns the scene's progress indicators into terminal output. poll picks one stage a frame and
 * hands it to show, which ends the former stage when the name changes and then redraws a bar or
 * writes plain lines. The last percent and quarter are remembered, so unchanged progress prints
 * nothing new.
 */
#include "app/TerminalProgress.h"

#include "cache/manageLoaders.h"
#include "catalogue/GetSpreadsheetData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Slider.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace qm {

bool isTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

TerminalProgress::TerminalProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

// The first match wins: marker preparation, then content, then the table fetch. With none of them
// active, the empty stage ends whatever was shown before.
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
    endStage();
    stage_ = stage;
    // -1 lies below every real value, so a new stage does not inherit the old one's progress.
    lastQuarter_ = -1;
    lastPercent_ = -1;
    if (stage_.empty()) return;
    if (!terminal_) std::fprintf(out_, "%s...\n", stage_.c_str());
  }
  if (stage_.empty()) return;
  const float p = std::clamp(progress, 0.0f, 1.0f);
  const int percent = static_cast<int>(std::floor(p * 100));
  if (terminal_) {
    if (percent == lastPercent_ && barDrawn_) return;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(p * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    // Returns to the line's start and erases it, so a shorter text leaves no remains.
    std::fprintf(out_, "\r\033[K%-28s [%s] %3d%%", stage_.c_str(), bar.c_str(), percent);
    std::fflush(out_);
    barDrawn_ = true;
  } else {
    // At 60 percent the quarter is 2 and the line says 50%. A jump from 20 to 80 percent writes
    // only 75%, and falling progress writes nothing.
    const int quarter = percent / 25;
    if (quarter > lastQuarter_ && percent > 0) std::fprintf(out_, "%s: %d%%\n", stage_.c_str(), quarter * 25);
    lastQuarter_ = std::max(lastQuarter_, quarter);
  }
  lastPercent_ = percent;
}

void TerminalProgress::endStage() {
  if (stage_.empty()) return;
  if (terminal_) {
    if (barDrawn_) std::fprintf(out_, "\r\033[K%s: done\n", stage_.c_str());
    barDrawn_ = false;
  } else {
    std::fprintf(out_, "%s: done\n", stage_.c_str());
  }
  std::fflush(out_);
}

void TerminalProgress::finish() {
  endStage();
  // With the stage cleared, a second finish() prints nothing.
  stage_.clear();
}

}  // namespace qm
