#pragma once
// The demo's camera and what happens in front of it: each marker in turn comes into view,
// moves under changing perspective with blur and noise, is tapped where its kind has
// something to tap, and leaves again.

#include "app/demo/DemoContent.h"
#include "vision/synthetic/SyntheticCamera.h"

#include <memory>
#include <string>
#include <vector>

namespace qm {

// A scripted act in the demo, at a frame of the camera's script.
struct DemoAction {
  enum Kind { TapButton, TapModel, Screenshot } kind;
  int frame = 0;
  std::string target;  // the button's object name, or the screenshot's file name
  int marker = -1;     // whose segment it belongs to
};

struct DemoTimeline {
  struct Segment {
    int begin = 0, end = 0;  // frames in which the marker is in view
  };
  std::vector<Segment> segments;  // one per marker, in order
  std::vector<DemoAction> actions;  // sorted by frame
  int frameCount = 0;
};

struct DemoScript {
  SyntheticScript camera;
  DemoTimeline timeline;
};

DemoScript makeDemoScript(const DemoSite& site, int width, int height, int segmentFrames);

// A synthetic camera that shows its script's first frame (no marker in view) until it is
// told to roll, then one script frame per read, holding the last one at the end.
class DemoCamera final : public FrameSource {
 public:
  explicit DemoCamera(SyntheticScript script) : camera_(std::move(script)) {}
  Status open() override { return camera_.open(); }
  std::optional<Picture> read() override;
  CameraIntrinsics intrinsics() const override { return camera_.intrinsics(); }
  FrameSize frameSize() const override { return camera_.frameSize(); }

  void roll() { rolling_ = true; }
  bool rolling() const { return rolling_; }
  // The script frame the last read showed, and the truth about it.
  int frame() const { return shown_; }
  const std::vector<MarkerTruth>& truth() const { return truth_; }

 private:
  SyntheticCamera camera_;
  bool rolling_ = false;
  int next_ = 0;
  int shown_ = 0;
  std::vector<MarkerTruth> truth_;
};

}  // namespace qm
