/*
 * Writes pictures into an MP4 that appears under its final name only once complete. create
 * reserves a temporary file beside the target and opens OpenCV's writer on it with the first codec
 * that works. addFrame then converts each picture to BGR at the video's fixed size, and finish
 * closes the writer and renames the file. A video object destroyed before finish deletes its
 * temporary file.
 */
#include "desktop/media/OpenCvVideoEncoder.h"

#include "platform/Log.h"
#include "services/store/TemporaryFiles.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace qm {
namespace {

class OpenCvVideoFile final : public VideoFile {
 public:
  OpenCvVideoFile(std::string path, std::string temporary, int w, int h)
      : path_(std::move(path)), temporary_(std::move(temporary)), width_(w), height_(h) {}
  ~OpenCvVideoFile() override {
    if (finished_) return;
    // The writer is closed before its file is deleted. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    writer.release();
    std::error_code ec;
    fs::remove(temporary_, ec);
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  int framesWritten() const override { return frames_; }

  Status addFrame(const Picture& picture) override {
    if (finished_) return Error{"the video " + path_ + " is finished already"};
    if (!picture.valid()) return Error{"not a picture"};
    // Wraps the picture's pixels without copying; cvtColor only reads them.
    cv::Mat rgb(picture.height, picture.width, CV_8UC(picture.channels), const_cast<std::uint8_t*>(picture.pixels.data()));
    cv::cvtColor(rgb, bgr_, picture.channels == 4 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
    // Even the first frame can need this: a 641 x 481 picture makes a 640 x 480 video, as create
    // rounds the sides down.
    if (bgr_.cols != width_ || bgr_.rows != height_) {
      cv::resize(bgr_, scaled_, cv::Size(width_, height_), 0, 0, cv::INTER_AREA);
      writer.write(scaled_);
    } else {
      writer.write(bgr_);
    }
    ++frames_;
    return Status::success();
  }

  Result<std::string> finish() override {
    if (finished_) return Error{"the video " + path_ + " is finished already"};
    // Closing the writer completes the MP4, so it must come before the rename.
    writer.release();
    // Set before the outcome is known: even after a failed rename, a second finish is refused and
    // the destructor has nothing left to delete.
    finished_ = true;
    std::error_code ec;
    if (frames_ == 0) {
      fs::remove(temporary_, ec);
      return Error{"no frame was recorded, so there is no video"};
    }
    // The temporary file lies beside the target, so this is a rename within one directory, and it
    // replaces a file already at path.
    fs::rename(temporary_, path_, ec);
    if (ec) {
      fs::remove(temporary_, ec);
      return Error{"Cannot name the video " + path_ + ": " + ec.message()};
    }
    return path_;
  }

  cv::VideoWriter writer;

 private:
  std::string path_;
  std::string temporary_;
  int width_;
  int height_;
  int frames_ = 0;
  bool finished_ = false;
  // Kept between frames so that their buffers are reused while the sizes stay the same.
  cv::Mat bgr_, scaled_;
};

}  // namespace

Result<std::unique_ptr<VideoFile>> OpenCvVideoEncoder::create(const std::string& path, int width, int height,
                                                              double framesPerSecond) {
  // Both sides are made even, as the usual 4:2:0 video formats need. A side of 1 becomes 0 and is
  // refused below.
  width -= width % 2;
  height -= height % 2;
  if (width <= 0 || height <= 0) return Error{"a video needs a size of at least 2 x 2 pixels"};
  if (!(framesPerSecond > 0)) return Error{"a video needs a frame rate above 0"};
  const fs::path p(path);
  const std::string name = p.filename().string();
  if (name.empty()) return Error{"Cannot write a video to " + path + ": not a file name"};
  // The container follows the extension, so the temporary name keeps it.
  const TemporaryFile made = openTemporaryBeside(path, ".mp4");
  if (made.fd < 0) return Error{"Cannot write a video to " + path + ": " + std::strerror(errno)};
  ::close(made.fd);  // the writer opens it by name
  const std::string& temporary = made.path;

  // From here the object's destructor also removes the temporary file, unless finish has run.
  auto file = std::make_unique<OpenCvVideoFile>(path, temporary, width, height);
  // Order is preference: mp4v is tried only when avc1 does not open, on the same temporary file.
  for (const char* codec : {"avc1", "mp4v"}) {
    const int fourcc = cv::VideoWriter::fourcc(codec[0], codec[1], codec[2], codec[3]);
    if (file->writer.open(temporary, cv::CAP_FFMPEG, fourcc, framesPerSecond, cv::Size(width, height), true)) {
      return std::unique_ptr<VideoFile>(std::move(file));
    }
    log_.write(std::string("The video writer has no '") + codec + "' encoder for " + path);
  }
  std::error_code ec;
  fs::remove(temporary, ec);
  return Error{"Cannot write a video to " + path + ": no MP4 encoder could be opened there"};
}

}  // namespace qm
