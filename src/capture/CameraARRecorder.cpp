#include "capture/CameraARRecorder.h"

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
  videoWidth = kVideoScale * static_cast<float>(screen.width);
  videoHeight = kVideoScale * static_cast<float>(screen.height);
}

std::string CameraARRecorder::recordingPath() const {
  const Platform& p = platformOf(*this);
  const CivilTime t = wallClockOf(p).localNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  const std::string stem = p.files.dataFolder() + "/ARVideo_" + stamp;
  std::string path = stem + ".mp4";
  // An earlier recording of the same second is kept.
  for (int n = 2; p.files.exists(path); ++n) path = stem + "_" + std::to_string(n) + ".mp4";
  return path;
}

void CameraARRecorder::StartRecording() {
  Platform& p = platformOf(*this);
  if (file_) {
    p.log.write("A recording is running already; it goes on");
    return;
  }
  if (!p.screen || !p.videoEncoder) {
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
  auto file = p.videoEncoder->create(path_, static_cast<int>(videoWidth), static_cast<int>(videoHeight), framesPerSecond);
  if (!file) {
    p.log.write("<color=red>Cannot start the recording: " + file.error() + "</color>");
    return;
  }
  file_ = std::move(file).value();
  firstFrame_ = true;
  writeFailed_ = false;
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
  const int due = static_cast<int>(std::floor((now - startTime_) * framesPerSecond + 1e-6)) + 1;
  while (file_->framesWritten() < due) {
    if (Status added = file_->addFrame(*frame); !added) {
      platformOf(*this).log.write("<color=red>The recording lost a frame: " + added.error() + "</color>");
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
  stopListening();
  std::unique_ptr<VideoFile> file = std::move(file_);
  Result<std::string> finished = file->finish();
  if (!finished) {
    p.log.write("<color=red>The recording could not be finished: " + finished.error() + "</color>");
    return;
  }
  p.log.write("Recorded " + std::to_string(file->framesWritten()) + " frames into " + *finished);
  OnReplay(*finished);
}

void CameraARRecorder::OnReplay(const std::string& path) { onVideoRecorded.invoke(path); }

}  // namespace qm
