#pragma once
// quillmark demo: the whole viewer on generated sample content. A loopback server plays
// the spreadsheet service and the media hosts; a synthetic camera shows each marker in
// turn; the launch runs as it would for a user, from the loading scene to content on
// every marker, and the composed frames go to a video.

#include "app/cli/FrameTimes.h"
#include "desktop/media/MediaThreads.h"

#include <map>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qm {

struct DemoOptions {
  std::string out = "demo-output";
  bool window = false;
  int segmentFrames = 150;  // frames each marker stays in view
  int cameraWidth = 960;
  int cameraHeight = 540;
  int screenWidth = 1280;
  int screenHeight = 720;
  bool quiet = false;  // no progress or summary on the terminal
  // A look at the tutorial pages, the categories and the menu while the markers are
  // prepared; without it the camera rolls as soon as every target is made.
  bool tour = true;
  // Show the markers to the camera; without it the run ends once every target is made.
  bool showMarkers = true;
  MediaThreads threads;  // the players' and the encoder's share of the thread budget
};

struct DemoKindReport {
  std::string kind;
  int shownFrames = 0;    // frames in which its content was on show
  double coverage = 0;    // share of the marker's pixels the content changed, at its screenshot
  std::string screenshot;
};

struct DemoReport {
  bool completed = false;
  std::string error;
  int rowsRead = 0;
  int targetsMade = 0;
  int foundEvents = 0;
  int lostEvents = 0;
  int markerPictureRequests = 0;  // 0 on a run that found them all in the cache
  int frames = 0;
  FrameTimes frameTimes;  // whole frames: the viewer's, their composition and encoding
  std::vector<DemoKindReport> kinds;  // one per marker, in table order
  std::vector<std::string> openedLinks;
  std::string video;
  std::string log;
};

void addDemoCommand(CLI::App& app, DemoOptions& options);
DemoReport runDemoScenario(const DemoOptions& options);
// 0 when the demo ran to its end with content on every marker, 1 otherwise.
int runDemo(const DemoOptions& options);

}  // namespace qm
