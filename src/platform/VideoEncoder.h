#pragma once
// Writing a video file from pictures, frame by frame, at a fixed frame rate.
//
//   auto file = encoder.create(path, 800, 450, 30);
//   (*file)->addFrame(picture);        // scaled to the file's size when it differs
//   auto done = (*file)->finish();     // the file exists under path only from here on
//
// A file that is dropped unfinished leaves nothing behind.

#include "engine/Picture.h"
#include "engine/Result.h"

#include <memory>
#include <string>

namespace qm {

class VideoFile {
 public:
  virtual ~VideoFile() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int framesWritten() const = 0;
  virtual Status addFrame(const Picture& picture) = 0;
  // Completes the file and gives it its final name; the path, or why it failed.
  virtual Result<std::string> finish() = 0;
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // An MP4 at path. Sides are rounded down to even numbers, as video codecs need them.
  virtual Result<std::unique_ptr<VideoFile>> create(const std::string& path, int width, int height,
                                                    double framesPerSecond) = 0;
};

}  // namespace qm
