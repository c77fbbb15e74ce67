/*
 * Turns the viewer's debug log and what its scene shows into event lines and an end summary. Log
 * lines queue up until frame() takes them, matches each by its text and updates the counters and
 * marker times; it then compares the content on show with the frame before. That order matters,
 * because a marker found in this frame must be known before its content is credited to it.
 * finish() has to run before printSummary(), or a marker still found lacks its last stretch of
 * time.
 */
#include "app/cli/RunEvents.h"

#include "app/scenes/SceneQueries.h"
#include "app/cli/TerminalProgress.h"
#include "cache/manageLoaders.h"
#include "catalogue/Metadata.h"
#include "content/manageMusic.h"
#include "content/parseData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/MediaPlayers.h"

#include <cstdlib>

namespace qm {

namespace {

// Finds the prefix anywhere in the line, not just at its start. The result is empty both when the
// prefix is absent and when nothing follows it, so callers take either as no match.
std::string after(const std::string& line, std::string_view prefix) {
  const std::size_t at = line.find(prefix);
  return at == std::string::npos ? std::string() : line.substr(at + prefix.size());
}

bool has(const std::string& line, std::string_view part) { return line.find(part) != std::string::npos; }

std::string timeText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%7.2f s", seconds);
  return text;
}

// The lines of the content components and the preloader that tell a download, a decode
// or a store failed. Red lines that tell ordinary steps (unloading) are not failures.
bool isFailure(const std::string& line) {
  // The whole-table category has no picture of its own; its empty URL is no failure.
  if (has(line, "NO SUCH URL:  ")) return false;
  // The test above, with two spaces after the colon, has to come first: this one-space text
  // matches those lines too and would count them as failures.
  if (has(line, "NO SUCH URL: ") || has(line, "Image extension is not supported") || has(line, "Image is not cached"))
    return true;
  if (!has(line, "<color=red>")) return false;
  for (std::string_view ordinary : {"Unload", "were already downloaded", "Marker table rejected", "Start again"})
    if (has(line, ordinary)) return false;
  return true;
}

}  // namespace

void RunEvents::say(const std::string& line) { terminal_.line(line); }

// Searches by the scene object's name. With ImageTargetName "Fox", the object "ImageTarget-42"
// becomes "Fox (42)", and with no name just "42"; 12 is the length of "ImageTarget-". An object
// without matching Metadata keeps its own name.
std::string RunEvents::markerName(World& world, const std::string& objectName) const {
  for (Metadata* m : world.findAll<Metadata>(true))
    if (m->object().name() == objectName) {
      const std::string cache = objectName.starts_with("ImageTarget-") ? objectName.substr(12) : objectName;
      return m->ImageTargetName.empty() ? cache : m->ImageTargetName + " (" + cache + ")";
    }
  return objectName;
}

void RunEvents::frame(World& world, double seconds) {
  std::vector<std::string> lines;
  // The swap empties pending_ before the loop, so a line logged while these are handled waits for
  // the next frame and cannot upset the iteration.
  lines.swap(pending_);
  for (const std::string& line : lines) handle(world, line, seconds);
  const manageLoaders* loaders = world.find<manageLoaders>();
  const bool preparing = loaders && loaders->CachePanel && loaders->CachePanel->activeInHierarchy();
  // Held back while the preparing panel is up, so that a batch gives one line instead of one a
  // target. The count is a running total: 3 targets and later 2 more are told as 3, then 5.
  if (targets_ > targetsReported_ && !preparing) {
    say("Targets made: " + std::to_string(targets_) + (rows_ ? " for " + std::to_string(rows_) + " rows" : ""));
    targetsReported_ = targets_;
  }
  contentShown(world, seconds);
}

void RunEvents::handle(World& world, const std::string& line, double seconds) {
  // The first matching branch takes the line, so the general failure test stands last and does not
  // count a line that has its own wording. The reason is cut where the note about the stored table
  // begins, or kept whole without that note.
  if (const std::string why = after(line, "Marker table fetch failed: "); !why.empty()) {
    // Remembered so that a row count arriving later is told as the stored table's. The outcome
    // makes the progress stage end in "failed" instead of "done".
    fetchFailed_ = true;
    terminal_.setOutcome("failed");
    say("Marker table: the fetch failed (" + why.substr(0, why.find(". Reading the stored")) + ")");
  } else if (const std::string why = after(line, "Marker table fetch brought no marker table: "); !why.empty()) {
    fetchFailed_ = true;
    terminal_.setOutcome("failed");
    say("Marker table: the sheet service answered, but " + why.substr(0, why.find(". Reading the stored")));
  } else if (has(line, "No stored marker file yet at ")) {
    say("Marker table: there is no stored table either, so there is nothing to show until a fetch succeeds");
  } else if (const std::string why = after(line, "Marker table rejected: "); !why.empty()) {
    failures_++;
    say("Marker table rejected: " + terminalText(why, terminal_.terminal()) + " (run quillmark check on the sheet)");
  } else if (const std::string amount = after(line, "Markers Amount: "); !amount.empty()) {
    // Set even for a count of 0, which keeps an empty table apart from no table at all.
    tableRead_ = true;
    rows_ = std::atoi(amount.c_str());
    say(fetchFailed_ ? "Marker table: the stored table was used instead: " + std::to_string(rows_) + " rows"
                     : "Marker table fetched: " + std::to_string(rows_) + " rows");
  } else if (has(line, "Target created and active")) {
    ++targets_;
  } else if (const std::string name = after(line, "********OnFound targtet name: "); !name.empty()) {
    // Statistics are kept by display name, so targets that resolve to the same name share one
    // entry.
    MarkerStats& m = markers_[markerName(world, name)];
    ++m.found;
    m.foundAt = seconds;
    shownMarker_ = markerName(world, name);
    // Forgetting what was on show makes content that is already visible count as new, so each find
    // reports its content again.
    onShow_.clear();
    say(timeText(seconds) + "  found " + shownMarker_);
  } else if (const std::string name = after(line, "*****OnLost targtet name: "); !name.empty()) {
    MarkerStats& m = markers_[markerName(world, name)];
    // A negative foundAt means not found at present, so a loss without a find before it adds
    // nothing. Found at 2.0 and lost at 5.5 adds 3.5 seconds. shownMarker_ stays as it is, so
    // content that appears later is still credited to the last marker found.
    if (m.foundAt >= 0) m.secondsOnShow += seconds - m.foundAt;
    m.foundAt = -1;
    say(timeText(seconds) + "  lost  " + markerName(world, name));
  } else if (isFailure(line)) {
    ++failures_;
    say("Failed: " + terminalText(line, terminal_.terminal()));
  }
}

void RunEvents::contentShown(World& world, double seconds) {
  const parseData* dispatcher = world.find<parseData>();
  const manageMusic* music = world.find<manageMusic>();
  const bool gallery = dispatcher && dispatcher->dataList.image.MultipleImages.size() > 1;
  struct Shown {
    const char* kind;
    bool now;
    std::string url;
  };
  // Rebuilt every frame from the dispatcher's current data. The kind is also the key of onShow_
  // and contentFrames_, so galleries and single pictures are counted apart.
  const Shown kinds[] = {
      {gallery ? "gallery" : "picture", contentOnShow(world, DemoKind::Picture),
       dispatcher ? dispatcher->dataList.image.url : ""},
      {"video", contentOnShow(world, DemoKind::Video), dispatcher ? dispatcher->dataList.video.url : ""},
      {"model", contentOnShow(world, DemoKind::Model), dispatcher ? dispatcher->dataList.asset.url : ""},
      {"audio", music && music->source && music->source->isPlaying(), dispatcher ? dispatcher->dataList.audio.url : ""},
  };
  for (const Shown& k : kinds) {
    // Counted in every frame the content shows, even before a marker was found; the line below is
    // written only when the content goes from hidden to shown.
    if (k.now) ++contentFrames_[k.kind];
    bool& before = onShow_[k.kind];
    if (k.now && !before && !shownMarker_.empty())
      say(timeText(seconds) + "  " + shownMarker_ + " shows " + k.kind + (k.url.empty() ? "" : " " + k.url));
    before = k.now;
  }
}

void RunEvents::finish(double seconds) {
  for (auto& [name, m] : markers_)
    if (m.foundAt >= 0) {
      // Closes the interval as a loss would. Resetting foundAt afterwards means a second call adds
      // nothing.
      m.secondsOnShow += seconds - m.foundAt;
      m.foundAt = -1;
    }
}

void RunEvents::printSummary(std::FILE* out, int frames, const FrameTimes& frameTimes,
                             const std::string& video) const {
  std::fprintf(out, "\nQuillmark run summary\n");
  // The temporary string lives until the fprintf call is over, so its c_str() is valid there. A
  // table with no rows prints 0, not "none".
  std::fprintf(out, "  rows read            %s\n", tableRead_ ? std::to_string(rows_).c_str() : "none: no marker table");
  std::fprintf(out, "  targets made         %d\n", targets_);
  if (markers_.empty()) std::fprintf(out, "  markers found        none\n");
  for (const auto& [name, m] : markers_)
    std::fprintf(out, "  found %-40s %3d times, %6.1f s on show\n", name.c_str(), m.found, m.secondsOnShow);
  for (const auto& [kind, count] : contentFrames_)
    std::fprintf(out, "  %-20s %5d frames on show\n", kind.c_str(), count);
  std::fprintf(out, "  failures             %d\n", failures_);
  std::fprintf(out, "  frames               %d, frame time %s\n", frames, frameTimes.text().c_str());
  if (!video.empty()) std::fprintf(out, "  video                %s\n", video.c_str());
}

}  // namespace qm
