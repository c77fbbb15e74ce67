/*
 * Records pictures into an MP4 file, one encoded video frame per picture. create() checks the
 * request, makes the temporary file and hands back a video file whose encoder and container are
 * already open. Each picture is then converted to YUV 4:2:0, numbered and encoded, and the packets
 * that come out go straight to the muxer. finish() drains the encoder, writes the index and gives
 * the file its final name. The first failure while converting, encoding or writing is remembered,
 * and later calls report it again.
 */
#include "desktop/media/FfmpegVideoEncoder.h"

#include "desktop/media/FfmpegVideoReader.h"

#include "platform/Log.h"
#include "services/store/TemporaryFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace qm {
namespace {

class FfmpegVideoFile final : public VideoFile {
 public:
  FfmpegVideoFile(std::string path, std::string temporary, int w, int h)
      : path_(std::move(path)), temporary_(std::move(temporary)), width_(w), height_(h) {}
  // A file that was never finished, including one whose open() failed, takes its temporary file
  // with it.
  ~FfmpegVideoFile() override {
    release();
    if (finished_) return;
    std::error_code ec;
    fs::remove(temporary_, ec);
  }

  // Sets up the encoder and the container; the error says what failed.
  Status open(double framesPerSecond, int threads, DebugLog& log) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
      log.write("The video writer has no libx264 encoder for " + path_ + "; it writes MPEG-4 part 2");
      codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    if (!codec) return Error{"this FFmpeg has no H.264 or MPEG-4 encoder"};
    if (const int made = avformat_alloc_output_context2(&format_, nullptr, "mp4", temporary_.c_str()); made < 0)
      return Error{"no MP4 writer (" + ffmpegError(made) + ")"};
    stream_ = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!stream_ || !codec_ || !frame_ || !packet_) return Error{"no memory for the encoder"};

    // A rate such as 29.97 keeps its exact fraction, so the file lasts as long as its frames.
    const AVRational rate = av_d2q(framesPerSecond, 100000);
    codec_->width = width_;
    codec_->height = height_;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->time_base = av_inv_q(rate);
    codec_->framerate = rate;
    // A key frame every two seconds: a player seeks in the file without decoding it all.
    codec_->gop_size = std::max(1, static_cast<int>(std::lround(framesPerSecond * 2)));
    codec_->thread_count = std::clamp(threads, 1, 4);
    // MP4 keeps the codec's parameters in its header and not in the stream, and the encoder must
    // know this before it is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* settings = nullptr;
    if (std::strcmp(codec->name, "libx264") == 0) {
      // veryfast costs a third of the CPU of x264's default preset at a little more size;
      // zerolatency encodes each frame as it comes, with no look-ahead queue of frames.
      av_dict_set(&settings, "preset", "veryfast", 0);
      av_dict_set(&settings, "tune", "zerolatency", 0);
      av_dict_set(&settings, "crf", "23", 0);
    } else {
      // Four bits per pixel each second: 1280 x 720 gives 3,686,400 bits per second. The cast
      // comes first so that the product is computed in 64 bits.
      codec_->bit_rate = static_cast<std::int64_t>(width_) * height_ * 4;
    }
    const int opened = avcodec_open2(codec_, codec, &settings);
    // Opening leaves the options it did not use in the dictionary, so it is freed whether or not
    // that succeeded.
    av_dict_free(&settings);
    if (opened < 0) return Error{std::string("the ") + codec->name + " encoder cannot be opened (" + ffmpegError(opened) + ")"};
    // Only an opened encoder has its parameter headers ready, so the copy must follow
    // avcodec_open2.
    if (const int copied = avcodec_parameters_from_context(stream_->codecpar, codec_); copied < 0)
      return Error{"the stream cannot be described (" + ffmpegError(copied) + ")"};
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = rate;
    if (const int file = avio_open(&format_->pb, temporary_.c_str(), AVIO_FLAG_WRITE); file < 0)
      return Error{"the file cannot be opened (" + ffmpegError(file) + ")"};
    if (const int header = avformat_write_header(format_, nullptr); header < 0)
      return Error{"the MP4 header cannot be written (" + ffmpegError(header) + ")"};
    frame_->format = codec_->pix_fmt;
    frame_->width = width_;
    frame_->height = height_;
    if (const int buffer = av_frame_get_buffer(frame_, 0); buffer < 0)
      return Error{"no memory for a frame (" + ffmpegError(buffer) + ")"};
    return Status::success();
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  int framesWritten() const override { return frames_; }

  Status addFrame(const Picture& picture) override {
    if (finished_) return Error{"the video " + path_ + " is finished already"};
    if (failed_) return Error{failure_};
    // This refusal does not mark the recording as failed: the next valid picture still goes in and
    // takes the next frame number.
    if (!picture.valid() || (picture.channels != 3 && picture.channels != 4)) return Error{"not a picture"};
    // The encoder may still hold a reference to the last frame's buffer; this gives the frame a
    // buffer of its own before new pixels are written.
    if (const int writable = av_frame_make_writable(frame_); writable < 0)
      return fail("no memory for a frame (" + ffmpegError(writable) + ")");
    const AVPixelFormat from = picture.channels == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    // Shrinking averages the pixels that fall together; the same size only converts.
    const int flags = picture.width > width_ || picture.height > height_ ? SWS_AREA : SWS_BILINEAR;
    // The scaler is reused while size, format and flags stay the same and rebuilt when they
    // change, so pictures of different sizes can follow each other. Each is stretched to the
    // video's size.
    scaler_ = sws_getCachedContext(scaler_, picture.width, picture.height, from, width_, height_, AV_PIX_FMT_YUV420P,
                                   flags, nullptr, nullptr, nullptr);
    if (!scaler_) return fail("the picture cannot be converted for the encoder");
    const std::uint8_t* planes[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {picture.width * picture.channels, 0, 0, 0};
    sws_scale(scaler_, planes, strides, 0, picture.height, frame_->data, frame_->linesize);
    // The time base is one frame long, so the frame's number is its timestamp: at 30 frames per
    // second, frame 45 is shown at 1.5 seconds.
    frame_->pts = frames_;
    if (Status sent = encode(frame_); !sent) return sent;
    ++frames_;
    return Status::success();
  }

  Result<std::string> finish() override {
    if (finished_) return Error{"the video " + path_ + " is finished already"};
    // After a failure nothing more is encoded and no index is written, but the steps below still
    // close the file and delete it.
    Status ended = failed_ ? Status(Error{failure_}) : encode(nullptr);
    if (ended) {
      if (const int trailer = av_write_trailer(format_); trailer < 0)
        ended = Error{"the MP4 index cannot be written (" + ffmpegError(trailer) + ")"};
    }
    // Closing writes what is still buffered: a full disk may show only here.
    if (const int closed = avio_closep(&format_->pb); ended && closed < 0)
      ended = Error{"the file cannot be completed (" + ffmpegError(closed) + ")"};
    // Everything is let go before the file is renamed or removed. The close above has nulled the
    // format's pb, so it is not closed a second time here.
    release();
    finished_ = true;
    std::error_code ec;
    if (!ended) {
      fs::remove(temporary_, ec);
      return Error{"Cannot write the video " + path_ + ": " + ended.error()};
    }
    if (frames_ == 0) {
      fs::remove(temporary_, ec);
      return Error{"no frame was recorded, so there is no video"};
    }
    fs::rename(temporary_, path_, ec);
    if (ec) {
      fs::remove(temporary_, ec);
      return Error{"Cannot name the video " + path_ + ": " + ec.message()};
    }
    return path_;
  }

 private:
  Status fail(std::string why) {
    failed_ = true;
    failure_ = std::move(why);
    return Error{failure_};
  }

  // Hands frame (null: the end) to the encoder and writes every packet it gives back.
  Status encode(const AVFrame* frame) {
    // Each call empties the encoder before it returns, so the encoder has room when the next frame
    // is sent.
    if (const int sent = avcodec_send_frame(codec_, frame); sent < 0)
      return fail("the encoder refused a frame (" + ffmpegError(sent) + ")");
    for (;;) {
      const int got = avcodec_receive_packet(codec_, packet_);
      // EAGAIN means the encoder wants another frame first; EOF comes once the null frame has
      // drained it. Both are normal ends here.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return Status::success();
      if (got < 0) return fail("the encoder failed (" + ffmpegError(got) + ")");
      // Writing the header may have changed the stream's time base. With 1/15360, say, frame 3 at
      // 30 frames per second goes from timestamp 3 to 1536.
      av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      const int written = av_interleaved_write_frame(format_, packet_);
      av_packet_unref(packet_);
      if (written < 0) return fail("the file cannot be written (" + ffmpegError(written) + ")");
    }
  }

  // Can run twice, from finish() and again from the destructor: each pointer is null after its
  // release, and the FFmpeg free calls accept null.
  void release() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    if (format_) {
      if (format_->pb) avio_closep(&format_->pb);
      avformat_free_context(format_);
      format_ = nullptr;
    }
  }

  std::string path_;
  std::string temporary_;
  int width_;
  int height_;
  // Frames encoded so far, which is also the timestamp of the next one.
  int frames_ = 0;
  // Set by finish() even when it fails, as it has then dealt with the temporary file itself.
  bool finished_ = false;
  bool failed_ = false;
  std::string failure_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;  // the format's
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<VideoFile>> FfmpegVideoEncoder::create(const std::string& path, int width, int height,
                                                              double framesPerSecond) {
  // YUV 4:2:0 keeps one colour sample for each 2 x 2 pixels, so odd sizes are rounded down: 641 x
  // 481 becomes 640 x 480, and a width of 1 becomes 0 and is refused.
  width -= width % 2;
  height -= height % 2;
  if (width <= 0 || height <= 0) return Error{"a video needs a size of at least 2 x 2 pixels"};
  // Written as a negation so that NaN is refused too.
  if (!(framesPerSecond > 0)) return Error{"a video needs a frame rate above 0"};
  const fs::path p(path);
  if (p.filename().empty()) return Error{"Cannot write a video to " + path + ": not a file name"};
  const TemporaryFile made = openTemporaryBeside(path, ".mp4");
  if (made.fd < 0) return Error{"Cannot write a video to " + path + ": " + std::strerror(errno)};
  ::close(made.fd);  // the muxer opens it by name

  // From here the object owns the temporary file, so the early return below deletes it through the
  // destructor.
  auto file = std::make_unique<FfmpegVideoFile>(path, made.path, width, height);
  if (Status opened = file->open(framesPerSecond, threads_, log_); !opened)
    return Error{"Cannot write a video to " + path + ": " + opened.error()};
  return std::unique_ptr<VideoFile>(std::move(file));
}

}  // namespace qm
