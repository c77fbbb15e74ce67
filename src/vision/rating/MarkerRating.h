#pragma once
// How well the tracker will find a marker picture, before anyone prints it: a 0 to 100
// score from the features the tracker itself registers (how many, how spread over the
// picture, how distinctive, and the picture's contrast), what lowers it in words, the
// smallest printed width found from a metre away, and which markers look alike to the
// tracker. The score's meaning is measured by bench/rating_bench.cpp, which sets how
// often a marker is found on the synthetic camera against its score.

#include "engine/Picture.h"

#include <memory>
#include <string>
#include <vector>

namespace qm {

// At and above this score a marker is rated good: in the benchmark, markers that score
// this much are found in most placements of tilt and size.
inline constexpr int kGoodMarkerScore = 60;

struct MarkerRating {
  int score = 0;  // 0 to 100
  std::vector<std::string> lowers;  // what lowers the score, in words; empty for none
  std::string refusal;              // why the tracker takes no target from it at all
  int features = 0;
  double spread = 0;       // share of the picture's regions with corners, 0..1
  double repeated = 0;     // share of corners that look like another corner of the picture
  double contrast = 0;     // standard deviation of the grey levels, 0..128
  // The smallest printed width, in centimetres, at which the tracker finds it from 1 m
  // through a typical phone camera (1280 by 720, 65 degrees across); 0 when never.
  double smallestWidthCm = 0;
};

// rateFound: also search the smallest printed width (a few tracker runs on the synthetic
// camera; the rest of the rating is one pass over the picture).
MarkerRating rateMarker(const Picture& picture, bool findSmallestWidth = true);

// Share of the pictures' corners (of the one with fewer) that match a corner of the other
// both ways and agree on one placement, 0..1: at kConfusableShare and above the tracker
// may take one for the other.
double sharedFeatureShare(const Picture& a, const Picture& b);
inline constexpr double kConfusableShare = 0.08;

// The tracker holding one marker as its only target, shown the marker on the synthetic
// camera: a 1280 by 720 frame at 65 degrees across, with blur and noise.
class DetectionTrials {
 public:
  explicit DetectionTrials(const Picture& picture);
  ~DetectionTrials();
  DetectionTrials(const DetectionTrials&) = delete;
  DetectionTrials& operator=(const DetectionTrials&) = delete;

  // Why the tracker took no target from the picture; empty when it did.
  const std::string& refusal() const { return refusal_; }
  // Whether it is found within a few frames with the marker covering areaFraction of the
  // frame, tilted by tiltDegrees; trial varies the background, the noise, the tilt's axis
  // and where in the frame it shows.
  bool found(float areaFraction, float tiltDegrees, int trial);
  // The printed width, in centimetres, of a marker that covers areaFraction of the frame
  // from 1 m.
  double widthAtOneMetreCm(float areaFraction) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string refusal_;
};

}  // namespace qm
