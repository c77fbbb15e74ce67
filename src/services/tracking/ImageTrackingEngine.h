#pragma once
// The tracking engine on our own tracker: every frame it reads the next camera frame,
// lets the tracker find and follow the targets, places each target's scene object in
// camera space and reports its status, which the found/lost handlers turn into events.
// A target file is read and decoded through the platform's files and pictures, so the
// engine is the same on every platform.

#include "engine/CameraView.h"
#include "platform/TrackingEngine.h"
#include "platform/FrameSource.h"
#include "vision/ImageTracker.h"

#include <memory>
#include <optional>
#include <vector>

namespace qm {

class DebugLog;
class Files;
class Pictures;
class World;

class ImageTrackingEngine final : public TrackingEngine {
 public:
  // camera may be null: the engine then starts with an error and tracks nothing. Target
  // files are read through files and decoded by pictures; both must outlive the engine.
  ImageTrackingEngine(World& world, DebugLog& log, const Files& files, const Pictures& pictures,
                      std::unique_ptr<FrameSource> camera, TrackerSettings settings = {});
  ImageTrackingEngine(const ImageTrackingEngine&) = delete;
  ImageTrackingEngine& operator=(const ImageTrackingEngine&) = delete;
  ~ImageTrackingEngine() override;

  Result<SceneObject*> createImageTargetFromFile(const std::string& path, float printedWidth,
                                                 const std::string& name) override;
  Result<SceneObject*> createImageTargetFromPicture(const Picture& picture, float printedWidth,
                                                    const std::string& name) override;
  bool removeImageTarget(SceneObject& target) override;
  void start() override;
  bool isStarted() const override { return started_; }

  // Reads and processes one camera frame; the world calls it at the start of every frame
  // once the engine has started. False when the camera had no frame.
  bool processNextFrame();

  // The camera frame processed last, for the compositor; null before the first.
  const Picture* currentFrame() const { return frame_ ? &*frame_ : nullptr; }
  CameraIntrinsics intrinsics() const;
  // The two together, as the compositor draws them.
  CameraView cameraView() const { return {currentFrame(), intrinsics()}; }
  const ImageTracker& tracker() const { return tracker_; }
  FrameSource* camera() const { return camera_.get(); }

 private:
  // A live target object and the tracker id it shares with every target of its picture.
  struct Bound {
    SceneObject* object = nullptr;
    ImageTarget* target = nullptr;
    int id = -1;
  };

  Result<SceneObject*> adopt(Result<int> id, float printedWidth, const std::string& name);
  void forget(SceneObject& object);
  void place(const Bound& bound, const TargetReport& report);
  void deliver(const std::vector<TargetReport>& reports);

  World& world_;
  DebugLog& log_;
  const Files& files_;
  const Pictures& pictures_;
  std::unique_ptr<FrameSource> camera_;
  ImageTracker tracker_;
  std::vector<Bound> targets_;  // in creation order
  std::vector<const TargetReport*> reportOf_;  // by tracker id, this frame
  std::optional<Picture> frame_;
  bool started_ = false;
  ListenerId frameHook_ = 0;
};

// The tracker's pose (its camera and target frames, see TargetPose.h) in the engine's
// camera space and target frame (see TrackingEngine.h).
void enginePoseOf(const TargetPose& pose, Vec3& position, Quat& rotation);

}  // namespace qm
