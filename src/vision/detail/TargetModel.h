#pragma once
// A registered image target as the tracker keeps it: its size, the corners whose patches
// re-anchor it every frame, level by level, and (handed to the index) its descriptors.
// Internal to the tracker.

#include "engine/Result.h"
#include "vision/detail/Features.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::tracker {

// The patch compared frame after frame around an anchor: 13 by 13 pixels, kept with a
// one-pixel rim so that its gradient needs nothing else.
constexpr int kPatchRadius = 6;
constexpr int kPatchSide = 2 * kPatchRadius + 1;
constexpr int kStoredSide = kPatchSide + 2;

struct Anchor {
  cv::Point2f level;   // on its level, at a pixel centre
  cv::Point2f target;  // the same point in target pixels
  std::array<std::uint8_t, kStoredSide * kStoredSide> patch{};
};

struct TargetLevel {
  cv::Size size;
  double sx = 1, sy = 1;  // level pixels per target pixel
  std::vector<Anchor> anchors;
};

struct TargetModel {
  std::string name;
  float printedWidth = 1;
  float printedHeight = 1;
  cv::Size pictureSize;  // as given
  // Target pixels: the picture at the working resolution. Its outer corners are at
  // (-0.5, -0.5) and (width - 0.5, height - 0.5).
  cv::Size size;
  std::vector<TargetLevel> levels;  // finest first
  cv::Mat thumbnail;                // the whole picture, small (Appearance.h)
  int descriptorCount = 0;

  std::array<cv::Point2f, 4> corners() const;
  // What the target holds in memory, anchors and its entries in the index included.
  std::size_t bytes(std::size_t bytesPerIndexEntry) const;
};

struct RegistrationOptions {
  // Both are the tracker's settings (TrackerSettings::targetSide and targetFeatures).
  int maxSide = 0;  // larger pictures are reduced to this first
  int minLevelSide = 40;
  double levelFactor = 1.41421356;
  int maxFeaturesPerLevel = 0;
  double pixelsPerFeature = 360;  // on a level: one descriptor for this many pixels
  int maxAnchorsPerLevel = 80;
  int minFeatures = 60;
  int minAnchors = 16;
  // Views of the picture as if seen tilted by this much (degrees; 0: none), in this many
  // directions, add descriptors for steep views, where the frontal ones no longer match.
  double simulatedTilt = 60;
  int simulatedTiltDirections = 4;
  double tiltedPixelsPerFeature = 720;
};

// Builds the model of a grey picture; features receives its descriptors with their places
// in target pixels. A picture too poor in texture to be found again is refused.
Result<TargetModel> buildTargetModel(const cv::Mat& gray, float printedWidth, std::string name,
                                     const RegistrationOptions& options, FeatureExtractor& extractor,
                                     FeatureSet& features);

}  // namespace qm::tracker
