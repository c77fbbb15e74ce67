#pragma once
// quillmark track: runs the tracker on stills, a video or a camera and prints what it
// finds in every frame.

#include "desktop/media/MediaThreads.h"

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qm {

struct TrackOptions {
  std::vector<std::string> targets;  // NAME=PICTURE
  std::vector<std::string> images;
  std::string video;
  int camera = -1;
  int maxFrames = 0;  // 0: until the source ends
  float printedWidth = 1;
  std::string format = "text";
  MediaThreads threads;  // the video's decoder takes threads.camera
};

void addTrackCommand(CLI::App& app, TrackOptions& options);
// 0 when it ran, whatever it found; 1 when a target or the source could not be read.
int runTrack(const TrackOptions& options);

}  // namespace qm
