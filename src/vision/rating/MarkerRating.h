#pragma once
// How well the tracker will find a marker picture, before anyone prints it. The tracker
// itself, holding the picture as its only target, searches for it in views made over real
// background photographs: a grid of sizes in the view and tilts, with the blur and noise
// of a phone camera. The 0 to 100 score is the share of those views in which it is found,
// with a little of what the picture's own corners say (how many, how spread, how
// distinctive, the contrast) to order pictures found equally often. What limits it is
// said in words, and the smallest printed width is the one at which it is found from 1 m
// over those backgrounds. bench/rating_bench.cpp measures the score against how often the
// picture is found in many more views over other backgrounds.

#include "engine/Picture.h"

#include <memory>
#include <string>
#include <vector>

namespace qm {

// At and above this score a marker is rated good: it was found in most of the rating's
// views.
inline constexpr int kGoodMarkerScore = 60;

struct MarkerRating {
  int score = 0;  // 0 to 100
  std::vector<std::string> lowers;  // what lowers the score, in words; empty for none
  std::string refusal;              // why the tracker takes no target from it at all
  int features = 0;
  double spread = 0;       // share of the picture's regions with corners, 0..1
  double repeated = 0;     // share of corners that look like another corner of the picture
  double contrast = 0;     // standard deviation of the grey levels, 0..128
  double found = 0;        // share of the rating's views in which the tracker found it
  // The smallest printed width, in centimetres, at which the tracker finds it from 1 m
  // through a typical phone camera (1280 by 720, 65 degrees across) over the backgrounds;
  // 0 when never.
  double smallestWidthCm = 0;
};

// One view of the marker on the phone camera.
struct MarkerView {
  float widthShare = 0.3f;  // of the frame's width, as the marker would show facing the camera
  float tiltDegrees = 0;
  int background = 0;       // index into the backgrounds, taken modulo their count
  float blurSigma = 0.8f;   // pixels
  int trial = 0;            // varies the tilt's axis, the roll, the place in the frame, the noise
};

// The rating's views: every size and tilt, the backgrounds and blurs in turn.
std::vector<MarkerView> ratingViews();

// backgrounds: real photographs the marker is shown over (any size; scaled to
// the frame). With none, the synthetic camera's generated texture stands in, which
// says more than a real wall would. findSmallestWidth: also search the smallest printed
// width.
MarkerRating rateMarker(const Picture& picture, const std::vector<Picture>& backgrounds, bool findSmallestWidth = true);

// Share of the pictures' corners (of the one with fewer) that match a corner of the other
// both ways and agree on one placement, 0..1: at kConfusableShare and above the tracker
// may take one for the other.
double sharedFeatureShare(const Picture& a, const Picture& b);
inline constexpr double kConfusableShare = 0.08;

// The tracker holding one marker as its only target, shown the marker on the synthetic
// camera over the given backgrounds: a 1280 by 720 frame at 65 degrees across.
class DetectionTrials {
 public:
  DetectionTrials(const Picture& picture, const std::vector<Picture>& backgrounds);
  ~DetectionTrials();
  DetectionTrials(const DetectionTrials&) = delete;
  DetectionTrials& operator=(const DetectionTrials&) = delete;

  // Why the tracker took no target from the picture; empty when it did.
  const std::string& refusal() const { return refusal_; }
  int backgroundCount() const;
  // Whether the tracker finds and tracks it within a few frames of the view, the phone's
  // hand moving a little from frame to frame.
  bool found(const MarkerView& view);
  // The printed width, in centimetres, of a marker that fills widthShare of the frame's
  // width from 1 m, facing the camera.
  static double widthAtOneMetreCm(float widthShare);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string refusal_;
};

}  // namespace qm
