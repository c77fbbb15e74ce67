#include "desktop/media/FfmpegVideoPlayer.h"

#include "desktop/media/FfmpegVideoReader.h"

#include "platform/Log.h"
#include "services/media/VideoFramePicture.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace qm {
namespace {

// Frames the decoder may hold ahead of the one shown: enough to ride out one slow frame,
// few enough that a 1080p alpha video holds some 25 MB at most.
constexpr std::size_t kFramesAhead = 3;
// What a file that names no rate of its own is played at.
constexpr double kDefaultFramesPerSecond = 30;

// The first bytes of a file, enough for its container to tell itself.
constexpr std::size_t kProbeBytes = 4096;

// The frame the reader decoded last as a picture, as every platform's players make them.
PicturePtr pictureOf(FfmpegVideoReader& reader, bool alphaPacked) {
  if (!alphaPacked) return std::make_shared<const Picture>(reader.rgbPicture());
  int width = 0, height = 0, stride = 0;
  const std::uint8_t* rgba = reader.rgbaPixels(width, height, stride);
  return std::make_shared<const Picture>(pictureOfVideoFrame(rgba, width, height, stride, FrameLayout::Rgba, true));
}

}  // namespace

// Reads one file on its own thread, pass after pass when it loops, into a short queue of
// pictures; the player takes them by pass and index.
class FfmpegVideoPlayer::Decoder {
 public:
  struct Answer {
    enum Kind { Frame, End, Failed } kind = Failed;
    PicturePtr picture;
    int passFrames = 0;  // End: how many frames the pass had
    std::string error;   // Failed
  };

  // Opens path on the decoder's own thread: the frame that asks pays no codec set-up.
  // A file that cannot be opened fails the first frameAt.
  Decoder(std::string path, bool alphaPacked, bool looping, int threads)
      : path_(std::move(path)), alphaPacked_(alphaPacked), threads_(threads), looping_(looping) {
    thread_ = std::thread([this] { run(); });
  }

  ~Decoder() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // The file's frame size and rate, known once a frame of it has been answered.
  int width() const { return width_; }
  int height() const { return height_; }
  double framesPerSecond() const { return fps_; }

  void setLooping(bool looping) {
    {
      std::lock_guard lock(mutex_);
      looping_ = looping;
    }
    changed_.notify_all();
  }

  // Waits until frame index of the pass is decoded, or the pass is known to be shorter,
  // or decoding has failed. Passes and indices asked for never go back.
  Answer frameAt(int pass, int index) {
    std::unique_lock lock(mutex_);
    if (pass > wantPass_ || (pass == wantPass_ && index > wantIndex_)) {
      wantPass_ = pass;
      wantIndex_ = index;
    }
    changed_.notify_all();
    for (;;) {
      while (!queue_.empty() && before(queue_.front(), pass, index)) queue_.pop_front();
      for (auto it = passEnds_.begin(); it != passEnds_.end();) it = it->first < pass ? passEnds_.erase(it) : std::next(it);
      const auto end = passEnds_.find(pass);
      const bool pastTheEnd = end != passEnds_.end() && index >= end->second;
      // What is left at the front is the frame asked for: the decoder skips only frames
      // before it, and goes on to the next pass only once this one has ended.
      if (!queue_.empty() && !pastTheEnd) {
        Answer a{Answer::Frame, std::move(queue_.front().picture), 0, {}};
        queue_.pop_front();
        changed_.notify_all();
        return a;
      }
      if (pastTheEnd) return {Answer::End, nullptr, end->second, {}};
      if (failed_) return {Answer::Failed, nullptr, 0, failure_};
      changed_.wait(lock);
    }
  }

 private:
  struct Entry {
    int pass = 0;
    int index = 0;
    PicturePtr picture;
  };

  static bool before(const Entry& e, int pass, int index) {
    return e.pass < pass || (e.pass == pass && e.index < index);
  }

  void run() {
    auto opened = FfmpegVideoReader::open(path_, readerOptions());
    std::unique_lock lock(mutex_);
    if (!opened) return failWith("the file cannot be opened as a video: " + opened.error());
    reader_ = std::move(opened).value();
    width_ = reader_->width();
    height_ = reader_->height();
    if (const double fps = reader_->framesPerSecond(); fps > 0) fps_ = fps;
    for (;;) {
      changed_.wait(lock, [this] {
        return quit_ || (queue_.size() < kFramesAhead && (!atEnd_ || looping_ || wantPass_ > pass_));
      });
      if (quit_) return;
      if (atEnd_) {
        lock.unlock();
        // Reopening is the one way back to the start that every container allows.
        reader_.reset();
        auto reopened = FfmpegVideoReader::open(path_, readerOptions());
        lock.lock();
        if (!reopened) return failWith("the file cannot be read again from its start: " + reopened.error());
        reader_ = std::move(reopened).value();
        atEnd_ = false;
        ++pass_;
        index_ = 0;
        continue;
      }
      // Frames the player has already gone past are read but not turned into pictures.
      const bool skip = pass_ < wantPass_ || (pass_ == wantPass_ && index_ < wantIndex_);
      lock.unlock();
      PicturePtr picture;
      const FfmpegVideoReader::Read read = reader_->next();
      if (read == FfmpegVideoReader::Read::Frame && !skip) picture = pictureOf(*reader_, alphaPacked_);
      lock.lock();
      if (read != FfmpegVideoReader::Read::Frame) {
        if (index_ == 0) {
          const std::string& why = reader_->error();
          return failWith(why.empty() ? "no frame of it can be decoded" : why);
        }
        passEnds_[pass_] = index_;
        atEnd_ = true;
        changed_.notify_all();
        continue;
      }
      if (!skip) queue_.push_back({pass_, index_, std::move(picture)});
      ++index_;
      changed_.notify_all();
    }
  }

  VideoReaderOptions readerOptions() const {
    VideoReaderOptions options;
    options.threads = threads_;
    return options;
  }

  // Called with the lock held; the thread ends.
  void failWith(std::string reason) {
    failed_ = true;
    failure_ = std::move(reason);
    changed_.notify_all();
  }

  const std::string path_;
  const bool alphaPacked_;
  const int threads_;
  std::unique_ptr<FfmpegVideoReader> reader_;  // the decoder thread's alone
  // Set before the first frame is queued, read by the player only after it has one.
  int width_ = 0;
  int height_ = 0;
  double fps_ = kDefaultFramesPerSecond;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool quit_ = false;
  bool looping_;
  bool atEnd_ = false;  // the decoder read past the last frame of its pass
  bool failed_ = false;
  std::string failure_;
  int pass_ = 0;   // what the decoder reads next
  int index_ = 0;
  int wantPass_ = 0;  // what the player asked for last
  int wantIndex_ = 0;
  std::map<int, int> passEnds_;  // frames in each pass that has ended
  std::deque<Entry> queue_;
  std::thread thread_;  // last: it starts once everything above is set
};

FfmpegVideoPlayer::FfmpegVideoPlayer(DebugLog& log, std::string name, int threads)
    : log_(log), name_(std::move(name)), threads_(threads) {}

FfmpegVideoPlayer::~FfmpegVideoPlayer() = default;

bool FfmpegVideoPlayer::open(const std::string& path) {
  close();
  source_ = path;
  return openSource();
}

bool FfmpegVideoPlayer::openSource() {
  dropDecoder();
  if (source_.empty()) {
    log_.write("<color=red>The " + name_ + " has no video to open</color>");
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source_, ec)) {
    log_.write("<color=red>The " + name_ + " cannot open " + source_ + ": there is no such file</color>");
    return false;
  }
  // A page or a text saved under a video's name is refused here, at once: the content
  // that opened it learns so from the answer and can drop the file.
  std::string head(kProbeBytes, '\0');
  std::ifstream in(source_, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  if (!FfmpegVideoReader::looksLikeVideo(head)) {
    log_.write("<color=red>The " + name_ + " cannot open " + source_ + ": the file cannot be opened as a video</color>");
    return false;
  }
  decoder_ = std::make_unique<Decoder>(source_, alphaPacked_, looping_, threads_);
  return true;
}

void FfmpegVideoPlayer::dropDecoder() {
  decoder_.reset();
  prepared_ = false;
  atEnd_ = false;
  pass_ = 0;
  shown_ = -1;
  position_ = 0;
}

void FfmpegVideoPlayer::prepare() {
  if (!decoder_) openSource();
}

void FfmpegVideoPlayer::play() {
  if (!decoder_ && !openSource()) return;
  if (atEnd_) {
    atEnd_ = false;
    ++pass_;
    shown_ = -1;
    position_ = 0;
  }
  playing_ = true;
}

void FfmpegVideoPlayer::stop() {
  dropDecoder();
  playing_ = false;
  frame_.reset();
}

void FfmpegVideoPlayer::close() {
  stop();
  source_.clear();
}

void FfmpegVideoPlayer::setLooping(bool loop) {
  looping_ = loop;
  if (decoder_) decoder_->setLooping(loop);
}

double FfmpegVideoPlayer::framesPerSecond() const { return decoder_ && prepared_ ? decoder_->framesPerSecond() : 0; }

double FfmpegVideoPlayer::time() const {
  return prepared_ && shown_ > 0 ? shown_ / decoder_->framesPerSecond() : 0;
}

int FfmpegVideoPlayer::frameWidth() const { return decoder_ && prepared_ ? decoder_->width() : 0; }

int FfmpegVideoPlayer::frameHeight() const { return decoder_ && prepared_ ? decoder_->height() : 0; }

void FfmpegVideoPlayer::advance(double deltaTime) {
  if (!decoder_) return;
  if (!prepared_) {
    if (!show(0)) return;
    prepared_ = true;
    // Listeners may open, stop or close this player: nothing of it is touched after.
    firstFrameReady.invoke();
    return;
  }
  if (!playing_) return;
  position_ += deltaTime;
  const int due = static_cast<int>(std::floor(position_ * decoder_->framesPerSecond() + 1e-6));
  if (due == shown_) return;
  const int pass = pass_;
  // Told after the frame is taken, as listeners may stop or close this player.
  if (show(due) && pass_ != pass) looped.invoke();
}

bool FfmpegVideoPlayer::show(int index) {
  for (;;) {
    Decoder::Answer a = decoder_->frameAt(pass_, index);
    switch (a.kind) {
      case Decoder::Answer::Frame:
        frame_ = std::move(a.picture);
        shown_ = index;
        return true;
      case Decoder::Answer::Failed:
        fail(a.error);
        return false;
      case Decoder::Answer::End:
        if (!looping_ || !prepared_) {
          // The last frame stays on show; the next play starts over.
          playing_ = false;
          atEnd_ = true;
          return false;
        }
        position_ -= a.passFrames / decoder_->framesPerSecond();
        index -= a.passFrames;
        ++pass_;
        shown_ = -1;
        break;
    }
  }
}

void FfmpegVideoPlayer::fail(const std::string& reason) {
  log_.write("<color=red>The " + name_ + " cannot play " + source_ + ": " + reason + "</color>");
  dropDecoder();
  playing_ = false;
  frame_.reset();
}

}  // namespace qm
