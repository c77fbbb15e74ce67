#pragma once
// MP4 files in H.264 through libavcodec's libx264 (FFmpeg's own MPEG-4 part 2 where the
// build has no libx264), at a preset and tune for a live recording and a small fixed
// thread count: a frame is encoded as it comes, with no look-ahead or reordering to hold
// frames back, and the encoder's buffers stay a few frames deep. The file is written
// under a hidden temporary name beside its final one and renamed when finished; a file
// dropped unfinished is deleted. There is no audio track: the recordings are silent.

#include "desktop/media/MediaThreads.h"
#include "platform/VideoEncoder.h"

namespace qm {

class DebugLog;

class FfmpegVideoEncoder final : public VideoEncoder {
 public:
  // threads: what the encoder may use, 1 to 4.
  explicit FfmpegVideoEncoder(DebugLog& log, int threads = MediaThreads{}.encoder) : log_(log), threads_(threads) {}
  Result<std::unique_ptr<VideoFile>> create(const std::string& path, int width, int height,
                                            double framesPerSecond) override;

 private:
  DebugLog& log_;
  int threads_;
};

}  // namespace qm
