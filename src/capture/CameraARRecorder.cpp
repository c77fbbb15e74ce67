/*
 * Records the screen by listening for finished frames and passing them to a video encoder. An open
 * file_ marks a running recording: StartRecording creates it before adding the listener, and
 * finishRecording removes the listener before it takes the file and closes it. Stopping and
 * destruction share that ending and differ in when the path is announced. A failed write stops
 * further frames, but the file stays open until the recording is ended.
 */
#include "capture/CameraARRecorder.h"

#include "capture/ScreenCapture.h"

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/ScreenFrames.h"
#include "platform/VideoEncoder.h"
#include "platform/WallClock.h"

#include <cmath>
#include <cstdio>

namespace qm {
namespace {

constexpr float kVideoScale = 0.625f;

}  // namespace

void CameraARRecorder::awake() {
  const ScreenSize screen = platformOf(*this).device.screenSize();
  // A screen of 1080 x 1920 gives 675 x 1200.
  videoWidth = kVideoScale * static_cast<float>(screen.width);
  videoHeight = kVideoScale * static_cast<float>(screen.height);
}

std::string CameraARRecorder::recordingPath() const {
  const Platform& p = platformOf(*this);
  const CivilTime t = wallClockOf(p).localNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  // An earlier recording of the same second is kept.
  return freeCapturePath(p.files, p.files.dataFolder() + "/ARVideo_" + stamp + ".mp4");
}

bool CameraARRecorder::canRecord(const Platform& platform) { return platform.screen && platform.videoEncoder; }

void CameraARRecorder::StartRecording() {
  Platform& p = platformOf(*this);
  if (file_) {
    p.log.write("A recording is running already; it goes on");
    return;
  }
  if (!canRecord(p)) {
    p.log.write("<color=red>Cannot record the screen: nothing composes or encodes frames here</color>");
    return;
  }
  if (videoWidth < 2 || videoHeight < 2) {
    // The screen had no size when this component was made; the frames have one.
    if (PicturePtr frame = p.screen->finishedFrame()) {
      videoWidth = kVideoScale * static_cast<float>(frame->width);
      videoHeight = kVideoScale * static_cast<float>(frame->height);
    }
  }
  path_ = recordingPath();
  // The casts drop fractions: a screen 1170 wide gives 731.25, so 731 is asked for. The log line
  // below reads the size back from the file instead of from these fields.
  auto file = p.videoEncoder->create(path_, static_cast<int>(videoWidth), static_cast<int>(videoHeight), framesPerSecond);
  if (!file) {
    p.log.write("<color=red>Cannot start the recording: " + file.error() + "</color>");
    return;
  }
  file_ = std::move(file).value();
  firstFrame_ = true;
  writeFailed_ = false;
  // The listener captures this, so it has to be removed before the component goes; onDestroy does
  // so on both of its paths.
  listener_ = p.screen->frameFinished.addListener([this](const PicturePtr& frame) { frameFinished(frame); });
  p.log.write("Recording the screen into " + path_ + " at " + std::to_string(file_->width()) + " x " +
              std::to_string(file_->height()));
}

void CameraARRecorder::frameFinished(const PicturePtr& frame) {
  if (!file_ || !frame || writeFailed_) return;
  const double now = world().time().time;
  if (firstFrame_) {
    startTime_ = now;
    firstFrame_ = false;
  }
  // How many frames the file should hold by now, the first one counted at time zero. At 30 frames
  // per second, 0.1 s after the start gives floor(3.000001) + 1 = 4; the small addend keeps a
  // product that rounding left just under 3 from costing a frame.
  const int due = static_cast<int>(std::floor((now - startTime_) * framesPerSecond + 1e-6)) + 1;
  // With two frames written and four due, this picture goes in twice; when the count is already
  // met, it is skipped.
  while (file_->framesWritten() < due) {
    if (Status added = file_->addFrame(*frame); !added) {
      platformOf(*this).log.write("<color=red>The recording lost a frame: " + added.error() + "</color>");
      // Later frames are then ignored, which keeps the log to one such line; StopRecording still
      // tries to finish the file.
      writeFailed_ = true;
      return;
    }
  }
}

void CameraARRecorder::stopListening() {
  if (listener_ == 0) return;
  if (ScreenFrames* screen = platformOf(*this).screen) screen->frameFinished.removeListener(listener_);
  listener_ = 0;
}

void CameraARRecorder::StopRecording() {
  Platform& p = platformOf(*this);
  if (!file_) {
    p.log.write("No recording is running to stop");
    return;
  }
  if (std::optional<std::string> path = finishRecording()) OnReplay(*path);
}

// Needs an open file_, which both callers check first.
std::optional<std::string> CameraARRecorder::finishRecording() {
  Platform& p = platformOf(*this);
  stopListening();
  // Moving file_ out ends the recording state even if finish fails, so a new recording can start
  // afterwards, also from a listener of onVideoRecorded.
  std::unique_ptr<VideoFile> file = std::move(file_);
  Result<std::string> finished = file->finish();
  if (!finished) {
    p.log.write("<color=red>The recording could not be finished: " + finished.error() + "</color>");
    return std::nullopt;
  }
  p.log.write("Recorded " + std::to_string(file->framesWritten()) + " frames into " + *finished);
  return *finished;
}

void CameraARRecorder::onDestroy() {
  if (!file_) {
    stopListening();
    return;
  }
  // The recording is the user's, however its scene ended: finished and kept as if stopped.
  std::optional<std::string> path = finishRecording();
  if (!path) return;
  // While this object lives the scene goes on, and its listeners can still save and offer
  // the file; once it goes, what they would reach is going with it.
  if (!object().destroyed()) {
    OnReplay(*path);
    return;
  }
  platformOf(*this).log.write("The recording was finished as its scene ended; it is kept in the data folder: " +
                              *path);
}

void CameraARRecorder::OnReplay(const std::string& path) { onVideoRecorded.invoke(path); }

}  // namespace qm
