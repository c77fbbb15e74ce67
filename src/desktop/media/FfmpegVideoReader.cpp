#include "desktop/media/FfmpegVideoReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/version.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace qm {
namespace {

// The devices' demuxers (v4l2) are known to FFmpeg only once registered. libavdevice is
// loaded here, for a webcam alone: it links some eighty libraries of its own (X11, sound
// servers, SDL) that a run on a file and every other command would load at start for
// nothing.
void registerDevices() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = ::dlopen("libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    if (auto registerAll = reinterpret_cast<void (*)()>(::dlsym(library, "avdevice_register_all"))) registerAll();
  });
}

// FFmpeg and libx264 report on stderr what they do with every file; the viewer shows their
// errors alone unless asked for more (showFfmpegMessages).
[[maybe_unused]] const bool kErrorsOnly = (av_log_set_level(AV_LOG_ERROR), true);

double rateOf(AVRational r) { return r.num > 0 && r.den > 0 ? av_q2d(r) : 0; }

}  // namespace

struct FfmpegVideoReader::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  double fps = 0;
  bool draining = false;  // the demuxer has ended; the decoder gives what it still holds
  int frames = 0;         // decoded so far
  std::vector<std::uint8_t> rgba;

  ~State() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // Converts the decoded frame into dst, packed samples of the given layout.
  void convert(AVPixelFormat to, std::uint8_t* dst, int stride) {
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->width, frame->height, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
  }
};

FfmpegVideoReader::FfmpegVideoReader(std::unique_ptr<State> state) : s_(std::move(state)) {}
FfmpegVideoReader::~FfmpegVideoReader() = default;

Result<std::unique_ptr<FfmpegVideoReader>> FfmpegVideoReader::open(const std::string& url,
                                                                   const VideoReaderOptions& options) {
  auto s = std::make_unique<State>();
  const AVInputFormat* input = nullptr;
  if (!options.inputFormat.empty()) {
    registerDevices();
    input = av_find_input_format(options.inputFormat.c_str());
    if (!input) return Error{"this FFmpeg has no " + options.inputFormat + " input"};
  }
  AVDictionary* settings = nullptr;
  if (options.width > 0 && options.height > 0)
    av_dict_set(&settings, "video_size", (std::to_string(options.width) + "x" + std::to_string(options.height)).c_str(), 0);
  const int opened = avformat_open_input(&s->format, url.c_str(), input, &settings);
  av_dict_free(&settings);
  if (opened < 0) return Error{"it cannot be read as a video (" + ffmpegError(opened) + ")"};
  if (const int found = avformat_find_stream_info(s->format, nullptr); found < 0)
    return Error{"its streams cannot be read (" + ffmpegError(found) + ")"};

  const AVCodec* decoder = nullptr;
  s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (s->stream < 0) return Error{"it holds no video stream FFmpeg can decode"};
  const AVStream* stream = s->format->streams[s->stream];
  s->codec = avcodec_alloc_context3(decoder);
  if (!s->codec || avcodec_parameters_to_context(s->codec, stream->codecpar) < 0)
    return Error{"its decoder cannot be set up"};
  s->codec->thread_count = std::max(1, options.threads);
  // Frame threads decode ahead while the caller works; slices help streams cut into them.
  s->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (const int ready = avcodec_open2(s->codec, decoder, nullptr); ready < 0)
    return Error{std::string("its ") + decoder->name + " decoder cannot be opened (" + ffmpegError(ready) + ")"};
  s->fps = rateOf(stream->avg_frame_rate);
  if (s->fps <= 0) s->fps = rateOf(stream->r_frame_rate);
  if (s->fps > 1000) s->fps = 0;
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  if (!s->packet || !s->frame) return Error{"no memory for its frames"};
  return std::unique_ptr<FfmpegVideoReader>(new FfmpegVideoReader(std::move(s)));
}

bool FfmpegVideoReader::looksLikeVideo(std::string_view firstBytes) {
  // The probe reads past its buffer by up to the padding, which must be zeros.
  std::vector<std::uint8_t> padded(firstBytes.size() + AVPROBE_PADDING_SIZE, 0);
  std::copy(firstBytes.begin(), firstBytes.end(), padded.begin());
  // No file name: a name's extension alone would pass any bytes as the format it names.
  AVProbeData probe{};
  probe.filename = "";
  probe.buf = padded.data();
  probe.buf_size = static_cast<int>(firstBytes.size());
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  return format && score > AVPROBE_SCORE_MAX / 4;
}

int FfmpegVideoReader::width() const { return s_->codec->width; }
int FfmpegVideoReader::height() const { return s_->codec->height; }
double FfmpegVideoReader::framesPerSecond() const { return s_->fps; }

FfmpegVideoReader::Read FfmpegVideoReader::next() {
  for (;;) {
    const int got = avcodec_receive_frame(s_->codec, s_->frame);
    if (got == 0) {
      ++s_->frames;
      return Read::Frame;
    }
    if (got == AVERROR_EOF) return Read::End;
    if (got != AVERROR(EAGAIN)) {
      if (s_->frames > 0) return Read::End;
      error_ = "no frame of it can be decoded (" + ffmpegError(got) + ")";
      return Read::Failed;
    }
    if (s_->draining) return Read::End;
    const int read = av_read_frame(s_->format, s_->packet);
    if (read == AVERROR(EAGAIN)) continue;
    if (read < 0) {
      // The end of the file, or a cut in it: the decoder gives the frames it still holds.
      s_->draining = true;
      avcodec_send_packet(s_->codec, nullptr);
      if (read != AVERROR_EOF && s_->frames == 0) error_ = "it cannot be read (" + ffmpegError(read) + ")";
      continue;
    }
    if (s_->packet->stream_index == s_->stream) {
      // A damaged packet costs its own frames, not the rest of the stream.
      const int sent = avcodec_send_packet(s_->codec, s_->packet);
      if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
        av_packet_unref(s_->packet);
        error_ = "its decoder stopped (" + ffmpegError(sent) + ")";
        return s_->frames > 0 ? Read::End : Read::Failed;
      }
    }
    av_packet_unref(s_->packet);
  }
}

Picture FfmpegVideoReader::rgbPicture() {
  Picture picture;
  picture.width = s_->frame->width;
  picture.height = s_->frame->height;
  picture.channels = 3;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  s_->convert(AV_PIX_FMT_RGB24, picture.pixels.data(), picture.width * 3);
  return picture;
}

const std::uint8_t* FfmpegVideoReader::rgbaPixels(int& width, int& height, int& stride) {
  width = s_->frame->width;
  height = s_->frame->height;
  stride = width * 4;
  s_->rgba.resize(static_cast<std::size_t>(stride) * height);
  s_->convert(AV_PIX_FMT_RGBA, s_->rgba.data(), stride);
  return s_->rgba.data();
}

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void showFfmpegMessages(bool all) { av_log_set_level(all ? AV_LOG_INFO : AV_LOG_ERROR); }

}  // namespace qm
