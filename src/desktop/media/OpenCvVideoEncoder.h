#pragma once
// MP4 files through OpenCV's video writer (FFmpeg): H.264 ("avc1") where the FFmpeg build
// has an encoder for it, MPEG-4 part 2 ("mp4v") otherwise. The file is written under a
// hidden temporary name beside its final one and renamed when finished; a file dropped
// unfinished is deleted. The writer has no audio track: the recordings are silent.

#include "platform/VideoEncoder.h"

namespace qm {

class DebugLog;

class OpenCvVideoEncoder final : public VideoEncoder {
 public:
  explicit OpenCvVideoEncoder(DebugLog& log) : log_(log) {}
  Result<std::unique_ptr<VideoFile>> create(const std::string& path, int width, int height,
                                            double framesPerSecond) override;

 private:
  DebugLog& log_;
};

}  // namespace qm
