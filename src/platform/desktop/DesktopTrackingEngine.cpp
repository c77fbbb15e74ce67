#include "platform/desktop/DesktopTrackingEngine.h"

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/Log.h"

namespace qm {

void enginePoseOf(const TargetPose& pose, Vec3& position, Quat& rotation) {
  // The tracker's camera looks down +z with y down, ours with y up: F flips y. Its
  // target lies in its x-y plane facing -z; ours lies in its x-z plane facing +y, with z
  // to the picture's top: M takes our target's axes to its. F·R·M is a proper rotation
  // because F and M are both reflections.
  const glm::mat3 F(1, 0, 0, 0, -1, 0, 0, 0, 1);
  glm::mat3 M(0.0f);
  M[0] = Vec3(1, 0, 0);   // our x is its x
  M[1] = Vec3(0, 0, -1);  // our y (out of the face) is its -z
  M[2] = Vec3(0, -1, 0);  // our z (to the top) is its -y
  const glm::mat3 R = F * pose.rotationMatrix() * M;
  rotation = glm::normalize(glm::quat_cast(R));
  position = F * pose.translation;
}

DesktopTrackingEngine::DesktopTrackingEngine(World& world, DebugLog& log, std::unique_ptr<FrameSource> camera,
                                             TrackerSettings settings)
    : world_(world), log_(log), camera_(std::move(camera)), tracker_(settings) {}

DesktopTrackingEngine::~DesktopTrackingEngine() {
  if (frameHook_) world_.frameStarted.removeListener(frameHook_);
  for (SceneObject* t : targets_)
    if (t)
      if (auto* it = t->getComponent<ImageTarget>()) it->onGone = nullptr;
}

Result<SceneObject*> DesktopTrackingEngine::CreateImageTargetFromFile(const std::string& path, float printedWidth,
                                                                      const std::string& name) {
  return adopt(tracker_.addTargetFromFile(path, printedWidth, name), printedWidth, name);
}

Result<SceneObject*> DesktopTrackingEngine::CreateImageTargetFromPicture(const Picture& picture, float printedWidth,
                                                                         const std::string& name) {
  return adopt(tracker_.addTarget(picture, printedWidth, name), printedWidth, name);
}

Result<SceneObject*> DesktopTrackingEngine::adopt(Result<int> id, float printedWidth, const std::string& name) {
  if (!id) return Error{id.error()};
  SceneObject& object = world_.createObject("ImageTarget-" + name);
  ImageTarget& target = object.addComponent<ImageTarget>();
  target.TargetName = name;
  target.printedWidth = printedWidth;
  const int index = *id;
  if (static_cast<int>(targets_.size()) <= index) targets_.resize(index + 1, nullptr);
  targets_[index] = &object;
  target.onGone = [this, index] { targets_[index] = nullptr; };
  return &object;
}

void DesktopTrackingEngine::Start() {
  if (started_) return;
  int error = 0;
  if (!camera_) {
    log_.write("<color=red>Tracking cannot start: no camera is configured.</color>");
    error = 1;
  } else if (Status opened = camera_->open(); !opened) {
    log_.write("<color=red>Tracking cannot start: " + opened.error() + "</color>");
    error = 2;
  } else {
    started_ = true;
    frameHook_ = world_.frameStarted.addListener([this] { processNextFrame(); });
  }
  OnInitialized.invoke(error);
}

CameraIntrinsics DesktopTrackingEngine::intrinsics() const {
  if (camera_) {
    CameraIntrinsics k = camera_->intrinsics();
    if (k.valid()) return k;
  }
  if (frame_) return CameraIntrinsics::fromFieldOfView(frame_->width, frame_->height);
  return {};
}

bool DesktopTrackingEngine::processNextFrame() {
  if (!started_ || !camera_) return false;
  std::optional<Picture> next = camera_->read();
  if (!next) return false;
  frame_ = std::move(next);
  const auto& reports = tracker_.processFrame(*frame_, intrinsics(), world_.time().realtime);
  for (const TargetReport& r : reports) {
    if (r.id < 0 || r.id >= static_cast<int>(targets_.size()) || !targets_[r.id]) continue;
    place(*targets_[r.id], r);
  }
  return true;
}

void DesktopTrackingEngine::place(SceneObject& object, const TargetReport& report) {
  if (report.pose) {
    Vec3 position;
    Quat rotation;
    enginePoseOf(*report.pose, position, rotation);
    object.transform().setPosition(position);
    object.transform().setRotation(rotation);
  }
  if (auto* target = object.getComponent<ImageTarget>()) target->reportStatus(report.status);
}

}  // namespace qm
