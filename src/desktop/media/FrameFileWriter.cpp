/*
 * Turns the finished screen frames into a video file, and the latest one into a PNG on request. A
 * listener on frameFinished passes frames to record while videoPath_ is set, and that path is the
 * whole recording state. startVideo only stores settings; the encoder's file is made when the
 * first frame arrives. Failures inside record can only be logged, so finishVideo is where the
 * caller learns of them.
 */
#include "desktop/media/FrameFileWriter.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Pictures.h"
#include "platform/ScreenFrames.h"
#include "platform/VideoEncoder.h"

#include <utility>

namespace qm {

FrameFileWriter::FrameFileWriter(ScreenFrames& frames, VideoEncoder& encoder, Files& files, Pictures& pictures,
                                 DebugLog& log)
    : frames_(frames), encoder_(encoder), files_(files), pictures_(pictures), log_(log) {
  frameHook_ = frames_.frameFinished.addListener([this](const PicturePtr& frame) {
    if (recording() && frame) record(*frame);
  });
}

FrameFileWriter::~FrameFileWriter() {
  // The listener captures this, so it must be gone before the object is.
  frames_.frameFinished.removeListener(frameHook_);
  if (recording()) log_.write("The video " + videoPath_ + " was not finished and is discarded.");
}

bool FrameFileWriter::recording() const { return !videoPath_.empty(); }

int FrameFileWriter::framesWritten() const { return video_ ? video_->framesWritten() : 0; }

Status FrameFileWriter::startVideo(const std::string& path, double framesPerSecond) {
  if (recording()) return Error{"a video is being recorded already: " + videoPath_};
  // Written as a negated test so that a NaN rate is refused too.
  if (path.empty() || !(framesPerSecond > 0)) return Error{"a video needs a file name and a frame rate above 0"};
  videoPath_ = path;
  framesPerSecond_ = framesPerSecond;
  videoFailed_ = false;
  return Status::success();
}

void FrameFileWriter::record(const Picture& frame) {
  // After a failure the remaining frames are dropped, but videoPath_ stays set: recording() holds
  // until finishVideo reports the failure.
  if (videoFailed_ || !frame.valid()) return;
  if (!video_) {
    auto file = encoder_.create(videoPath_, frame.width, frame.height, framesPerSecond_);
    if (!file) {
      videoFailed_ = true;
      log_.write("<color=red>The video " + videoPath_ + " cannot be written: " + file.error() + "</color>");
      return;
    }
    video_ = std::move(file).value();
  }
  if (Status added = video_->addFrame(frame); !added) {
    videoFailed_ = true;
    log_.write("<color=red>The video " + videoPath_ + " stopped taking frames: " + added.error() + "</color>");
  }
}

Status FrameFileWriter::finishVideo() {
  if (!recording()) return Error{"no video is being recorded"};
  // Path and file are moved out first, so every return below leaves the writer ready for another
  // startVideo. The local file is destroyed on return, finished or not.
  const std::string path = std::exchange(videoPath_, std::string());
  std::unique_ptr<VideoFile> file = std::move(video_);
  auto fail = [&](const std::string& why) {
    log_.write("<color=red>The video " + path + " was not written: " + why + "</color>");
    return Error{why};
  };
  // Tested before the missing file, since a failed create leaves no file either and would be
  // reported as a recording without frames.
  if (videoFailed_) return fail("the encoder failed on the way");
  if (!file) return fail("no frame was recorded");
  Result<std::string> done = file->finish();
  if (!done) return fail(done.error());
  return Status::success();
}

Status FrameFileWriter::saveScreenshot(const std::string& path) const {
  const PicturePtr frame = frames_.finishedFrame();
  auto fail = [&](const std::string& why) {
    log_.write("<color=red>The screenshot " + path + " was not written: " + why + "</color>");
    return Error{why};
  };
  if (!frame) return fail("no frame has been composed yet");
  Result<std::string> png = pictures_.encodePng(*frame);
  if (!png) return fail(png.error());
  // The PNG is complete in memory by now, so a failed encoding never touches path.
  if (Status written = files_.writeAll(path, *png); !written) return fail(written.error());
  return Status::success();
}

}  // namespace qm
