#pragma once
// A camera that renders marker pictures into a textured background under a scripted
// sequence of placements, with blur, noise and light changes, and knows where every
// marker truly is in every frame. The same script and seed give the same frames, pixel
// for pixel: the tests, the benchmarks and the demo run on it.

#include "engine/Math.h"
#include "engine/Picture.h"
#include "platform/FrameSource.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qm {

// A marker's pose in camera space, in the tracker's convention (TargetPose.h): rotation
// as a Rodrigues vector, translation in printed-width units.
struct SyntheticPose {
  Vec3 rotation{0, 0, 0};
  Vec3 translation{0, 0, 1};
};

// A placement described by what the camera sees, for scripts that think in frames rather
// than in metres.
struct Placement {
  float areaFraction = 0.25f;  // of the frame the marker covers
  float tiltDegrees = 0;       // turned away from facing the camera
  // The axis the tilt turns about, in the picture's plane: 0 is the picture's x axis (the
  // top edge leans away), 90 its y axis.
  float tiltAxisDegrees = 0;
  float rollDegrees = 0;      // turned within its own plane
  Vec2 centre{0.5f, 0.5f};    // where its centre appears, as shares of the frame
};

struct MarkerKeyframe {
  int frame = 0;
  // Where the marker is: a pose, or when there is none, its outer corners in frame pixels
  // (top-left, top-right, bottom-right, bottom-left).
  std::optional<SyntheticPose> pose;
  std::array<Vec2, 4> corners{};
  bool visible = true;   // held until the next keyframe
  float occlusion = 0;   // share of its width covered from the right edge; interpolated
};

struct SyntheticMarker {
  Picture picture;
  float printedWidth = 1;
  // Sorted by frame. Between two keyframes a marker moves smoothly from one to the other;
  // before the first and after the last it stays put.
  std::vector<MarkerKeyframe> keyframes;
};

// The camera's imaging at a frame, interpolated between keyframes like a marker's.
struct ImagingKeyframe {
  int frame = 0;
  float blurSigma = 0;   // pixels, Gaussian
  float noiseSigma = 0;  // grey levels, Gaussian, independent per pixel and channel
  float gain = 1;        // brightness = gain * value + offset
  float offset = 0;
};

struct SyntheticScript {
  int width = 640;
  int height = 480;
  CameraIntrinsics intrinsics;  // not valid: a 60-degree lens
  int frameCount = 100;
  std::uint64_t seed = 1;
  std::optional<Picture> background;  // none: one generated from the seed
  std::vector<SyntheticMarker> markers;
  std::vector<ImagingKeyframe> imaging;
};

struct MarkerTruth {
  bool shown = false;  // drawn: visible and wholly in front of the camera
  std::array<Vec2, 4> corners{};  // outer corners in frame pixels, even when not shown
  float occlusion = 0;
  float shareInFrame = 0;  // of the marker's area inside the frame
};

class SyntheticCamera final : public FrameSource {
 public:
  explicit SyntheticCamera(SyntheticScript script);
  ~SyntheticCamera() override;

  Status open() override;
  std::optional<Picture> read() override;
  CameraIntrinsics intrinsics() const override;
  FrameSize frameSize() const override;

  // The frame that the next read gives, and the truth about the frame last read.
  int nextFrame() const { return next_; }
  const std::vector<MarkerTruth>& truth() const { return truth_; }

  // Any frame, with its truth, without moving the camera. Needs open().
  Picture render(int frame, std::vector<MarkerTruth>* truth = nullptr) const;
  const SyntheticScript& script() const { return script_; }

 private:
  struct Prepared;
  SyntheticScript script_;
  std::unique_ptr<Prepared> prepared_;
  int next_ = 0;
  std::vector<MarkerTruth> truth_;
};

// The pose that shows a marker of the given aspect (height / width) as described.
SyntheticPose placeMarker(const Placement& placement, const CameraIntrinsics& intrinsics, int frameWidth,
                          int frameHeight, float printedWidth, float aspect);
// Where a pose puts a marker's outer corners in the frame.
std::array<Vec2, 4> projectMarker(const SyntheticPose& pose, const CameraIntrinsics& intrinsics, float printedWidth,
                                  float aspect);

}  // namespace qm
