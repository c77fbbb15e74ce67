#pragma once
// quillmark camera-clip: the demo's markers in front of the synthetic camera, written as a
// Y4M clip that a browser plays as its fake camera. Each marker comes into view under
// moving perspective; the picture marker and the model marker (the one with a link) are
// then held still long enough to be found and looked at, the model's longest. The same
// clip comes out at every run, byte for byte. Beside it, FILE.json says where each held
// marker stands, so that a test can tell from the screen whether content covers it.

#include "app/demo/DemoContent.h"
#include "engine/Math.h"
#include "engine/Result.h"
#include "vision/synthetic/SyntheticCamera.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qm {

struct CameraClipOptions {
  std::string out;  // FILE.y4m; FILE.json goes beside it
};

// A stretch of the clip in which one marker stands still, frames first..last.
struct ClipHold {
  std::string marker;  // the demo row's ImageTargetName
  int first = 0;
  int last = 0;
  std::array<Vec2, 4> corners{};  // in camera pixels: top-left, top-right, bottom-right, bottom-left
};

struct CameraClip {
  SyntheticScript camera;
  int framesPerSecond = 15;
  std::vector<ClipHold> holds;
};

// The clip's script for the demo's markers, at 640 by 480.
CameraClip makeCameraClip(const DemoSite& site);

// Writes the clip to path (Y4M, 4:2:0) and its holds to the .json beside it; neither is
// under its final name before it is whole. progress(done, total) after every frame.
Status writeCameraClip(const CameraClip& clip, const std::string& path,
                       const std::function<void(int, int)>& progress = {});

void addCameraClipCommand(CLI::App& app, CameraClipOptions& options);
// 0 when the clip was written; 1 when it could not be.
int runCameraClip(const CameraClipOptions& options);

}  // namespace qm
