#include "services/tracking/ImageTrackingEngine.h"

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Pictures.h"

#include <algorithm>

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

ImageTrackingEngine::ImageTrackingEngine(World& world, DebugLog& log, const Files& files, const Pictures& pictures,
                                         std::unique_ptr<FrameSource> camera, TrackerSettings settings)
    : world_(world), log_(log), files_(files), pictures_(pictures), camera_(std::move(camera)), tracker_(settings) {}

ImageTrackingEngine::~ImageTrackingEngine() {
  if (frameHook_) world_.frameStarted.removeListener(frameHook_);
  for (const Bound& b : targets_) b.target->onGone = nullptr;
}

Result<SceneObject*> ImageTrackingEngine::createImageTargetFromFile(const std::string& path, float printedWidth,
                                                                    const std::string& name) {
  if (!files_.isFile(path)) return Error{"image target '" + name + "': no picture file at '" + path + "'"};
  const std::optional<std::string> bytes = files_.readAll(path);
  if (!bytes) return Error{"image target '" + name + "': '" + path + "' cannot be read"};
  // Decoded as any downloaded picture is, so that a file and the same picture in memory
  // are one picture to the tracker.
  Result<Picture> picture = pictures_.decode(*bytes);
  if (!picture)
    return Error{"image target '" + name + "': '" + path + "' is not a PNG or JPEG picture (" + picture.error() + ")"};
  return createImageTargetFromPicture(*picture, printedWidth, name);
}

Result<SceneObject*> ImageTrackingEngine::createImageTargetFromPicture(const Picture& picture, float printedWidth,
                                                                       const std::string& name) {
  return adopt(tracker_.addTarget(picture, printedWidth, name), printedWidth, name);
}

Result<SceneObject*> ImageTrackingEngine::adopt(Result<int> id, float printedWidth, const std::string& name) {
  if (!id) return Error{id.error()};
  SceneObject& object = world_.createObject("ImageTarget-" + name);
  ImageTarget& target = object.addComponent<ImageTarget>();
  target.TargetName = name;
  target.printedWidth = printedWidth;
  targets_.push_back({&object, &target, *id});
  target.onGone = [this, &object] { forget(object); };
  return &object;
}

void ImageTrackingEngine::forget(SceneObject& object) {
  const auto at = std::find_if(targets_.begin(), targets_.end(), [&](const Bound& b) { return b.object == &object; });
  if (at == targets_.end()) return;
  at->target->onGone = nullptr;
  tracker_.removeTarget(at->id);
  targets_.erase(at);
}

bool ImageTrackingEngine::removeImageTarget(SceneObject& object) {
  ImageTarget* target = object.getComponent<ImageTarget>();
  const bool ours = std::any_of(targets_.begin(), targets_.end(), [&](const Bound& b) { return b.object == &object; });
  if (!ours || !target) return false;
  forget(object);
  target->reportStatus(TrackingStatus::NoPose);
  return true;
}

void ImageTrackingEngine::start() {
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
  onInitialized.invoke(error);
}

CameraIntrinsics ImageTrackingEngine::intrinsics() const {
  if (camera_) {
    CameraIntrinsics k = camera_->intrinsics();
    if (k.valid()) return k;
  }
  if (frame_) return CameraIntrinsics::fromFieldOfView(frame_->width, frame_->height);
  return {};
}

bool ImageTrackingEngine::processNextFrame() {
  if (!started_ || !camera_) return false;
  std::optional<Picture> next = camera_->read();
  if (!next) return false;
  frame_ = std::move(next);
  deliver(tracker_.processFrame(*frame_, intrinsics(), world_.time().realtime));
  return true;
}

void ImageTrackingEngine::deliver(const std::vector<TargetReport>& reports) {
  reportOf_.assign(reportOf_.size(), nullptr);
  for (const TargetReport& r : reports) {
    if (r.id >= static_cast<int>(reportOf_.size())) reportOf_.resize(static_cast<std::size_t>(r.id) + 1, nullptr);
    reportOf_[static_cast<std::size_t>(r.id)] = &r;
  }
  // The handlers may make or forget targets; they see this frame's list as it was.
  std::vector<std::pair<Bound, TrackingStatus>> changes;
  for (const Bound& b : targets_) {
    const TargetReport* r = b.id < static_cast<int>(reportOf_.size()) ? reportOf_[static_cast<std::size_t>(b.id)] : nullptr;
    if (!r) continue;
    place(b, *r);
    if (r->status != b.target->status()) changes.push_back({b, r->status});
  }
  // Statuses are ordered (no pose, limited, extended, tracked) and every filter is a
  // threshold on that order, so a drop can only be a lost and a rise only a found: drops
  // first, or a target that leaves would unload what one found in the same frame shows.
  const auto still = [this](const Bound& b) {
    return std::any_of(targets_.begin(), targets_.end(), [&](const Bound& o) { return o.object == b.object; });
  };
  for (bool rising : {false, true})
    for (const auto& [b, status] : changes)
      if ((status > b.target->status()) == rising && still(b)) b.target->reportStatus(status);
}

void ImageTrackingEngine::place(const Bound& bound, const TargetReport& report) {
  if (!report.pose) return;
  Vec3 position;
  Quat rotation;
  enginePoseOf(*report.pose, position, rotation);
  // The tracker measures in the printed width of the picture's first target; one made of
  // the same picture with another width is the same picture at another size.
  const float scale = bound.target->printedWidth / tracker_.printedWidth(bound.id);
  bound.object->transform().setPosition(position * scale);
  bound.object->transform().setRotation(rotation);
}

}  // namespace qm
