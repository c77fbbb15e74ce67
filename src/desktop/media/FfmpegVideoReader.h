#pragma once
// The frames of one video stream through FFmpeg's own libraries: a file, a named pipe, a
// numbered picture sequence ("frame_%03d.png") or a V4L2 device. The decoder runs on the
// thread count it is given, so that a phone's few cores are not split among idle pools.
//
//   auto reader = FfmpegVideoReader::open(path, {.threads = 1});
//   while ((*reader)->next() == FfmpegVideoReader::Read::Frame) use((*reader)->rgbPicture());

#include "engine/Picture.h"
#include "engine/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

struct VideoReaderOptions {
  int threads = 1;          // decoder threads; 1 decodes on the caller's thread
  std::string inputFormat;  // FFmpeg's name of the demuxer ("v4l2", "image2"); empty: probed
  int width = 0;            // a frame size to ask a device for; 0 by 0: its own
  int height = 0;
};

class FfmpegVideoReader {
 public:
  enum class Read { Frame, End, Failed };

  // Opens the first video stream at url with a decoder for it; the error says why not.
  static Result<std::unique_ptr<FfmpegVideoReader>> open(const std::string& url, const VideoReaderOptions& options);
  // True when the first bytes of a file start as a container FFmpeg reads: a check that
  // costs no decoder, for refusing a web page saved under a video's name at once.
  static bool looksLikeVideo(std::string_view firstBytes);

  FfmpegVideoReader(const FfmpegVideoReader&) = delete;
  FfmpegVideoReader& operator=(const FfmpegVideoReader&) = delete;
  ~FfmpegVideoReader();

  // The stream's frame size as its header gives it (a frame may differ: see the picture).
  int width() const;
  int height() const;
  // The stream's own frame rate; 0 when it names none.
  double framesPerSecond() const;

  // Decodes the next frame; End once the stream has no more; Failed with error() when
  // reading or decoding broke before any frame came.
  Read next();
  const std::string& error() const { return error_; }

  // The frame next() decoded last, as an RGB picture.
  Picture rgbPicture();
  // The same frame as packed RGBA samples in the reader's own buffer, valid until the next
  // call; stride is the bytes from one row to the next.
  const std::uint8_t* rgbaPixels(int& width, int& height, int& stride);

 private:
  struct State;
  explicit FfmpegVideoReader(std::unique_ptr<State> state);

  std::unique_ptr<State> s_;
  std::string error_;
};

// FFmpeg's own messages on the terminal: errors only, or everything it says.
void showFfmpegMessages(bool all);
// FFmpeg's words for one of its error codes.
std::string ffmpegError(int code);

}  // namespace qm
