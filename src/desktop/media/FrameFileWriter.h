#pragma once
// The composed frames as files, for runs without a window: a video of every frame
// finished between startVideo and finishVideo, and single frames as PNG screenshots.
//
// Nothing incomplete is ever under a final name: the video encoder writes under a hidden
// temporary name and renames when finished, and a writer that goes before finishing drops
// the video; screenshots are written whole and renamed into place.

#include "engine/Event.h"
#include "engine/Picture.h"
#include "engine/Result.h"

#include <memory>
#include <string>

namespace qm {

class DebugLog;
class Files;
class Pictures;
class ScreenFrames;
class VideoEncoder;
class VideoFile;

class FrameFileWriter {
 public:
  FrameFileWriter(ScreenFrames& frames, VideoEncoder& encoder, Files& files, Pictures& pictures, DebugLog& log);
  FrameFileWriter(const FrameFileWriter&) = delete;
  FrameFileWriter& operator=(const FrameFileWriter&) = delete;
  // Removes a video that was started and not finished.
  ~FrameFileWriter();

  // Records every frame finished from now on into an MP4 at path. The video takes the size
  // of its first frame (rounded down to even sides); later frames of another size are
  // scaled to it. Fails when a video is being recorded already.
  Status startVideo(const std::string& path, double framesPerSecond);
  bool recording() const;
  int framesWritten() const;
  // Closes the video and puts it under its name. Fails, leaving nothing there, when no
  // frame was recorded or the encoder could not write it.
  Status finishVideo();

  // The frame finished last, as a PNG at path.
  Status saveScreenshot(const std::string& path) const;

 private:
  void record(const Picture& frame);

  ScreenFrames& frames_;
  VideoEncoder& encoder_;
  Files& files_;
  Pictures& pictures_;
  DebugLog& log_;
  std::string videoPath_;  // empty: not recording
  double framesPerSecond_ = 30;
  std::unique_ptr<VideoFile> video_;  // made at the first frame, which gives its size
  bool videoFailed_ = false;
  ListenerId frameHook_ = 0;
};

}  // namespace qm
