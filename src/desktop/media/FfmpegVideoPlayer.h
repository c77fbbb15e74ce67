#pragma once
// A video player on FFmpeg's libraries. A decoder thread opens the file, reads it a few
// frames ahead and turns each frame into a picture (colour and alpha composited when the
// file is alpha-packed); everything the components see changes in advance(), on the frame
// loop.
//
// Play position follows the frame time handed to advance(), not the wall clock: the frame
// shown is the one due at the position, and when the decoder has not reached it yet the
// frame waits for it. open() itself only checks that the file starts as a video
// does; the decoder is set up on its thread while the frame that opened it goes on, so
// that the next frame finds its first picture ready or nearly so.

#include "desktop/media/MediaThreads.h"
#include "platform/MediaPlayers.h"

#include <memory>
#include <string>

namespace qm {

class DebugLog;

class FfmpegVideoPlayer final : public VideoPlayer {
 public:
  // name: how debug lines call this player ("video player", "engine video player");
  // threads: the decoder's, besides the thread that reads the file.
  FfmpegVideoPlayer(DebugLog& log, std::string name, int threads = MediaThreads{}.content);
  FfmpegVideoPlayer(const FfmpegVideoPlayer&) = delete;
  FfmpegVideoPlayer& operator=(const FfmpegVideoPlayer&) = delete;
  // Stops the decoder thread.
  ~FfmpegVideoPlayer() override;

  bool open(const std::string& path) override;
  void setSource(const std::string& path) override { source_ = path; }
  const std::string& source() const override { return source_; }
  void prepare() override;
  void play() override;
  void pause() override { playing_ = false; }
  void stop() override;
  void close() override;
  void setLooping(bool loop) override;
  bool isLooping() const override { return looping_; }
  void setAlphaPacked(bool packed) override { alphaPacked_ = packed; }
  bool isAlphaPacked() const override { return alphaPacked_; }
  bool isPrepared() const override { return prepared_; }
  bool isPlaying() const override { return playing_; }
  double time() const override;
  int frameWidth() const override;
  int frameHeight() const override;
  PicturePtr currentFrame() const override { return frame_; }

  // Moves play on by deltaTime seconds of frame time and takes the frame due then. The
  // owner calls it once a frame, at the frame's start.
  void advance(double deltaTime);

  // Frames per second of the prepared file; 0 while nothing is prepared.
  double framesPerSecond() const;

 private:
  class Decoder;

  bool openSource();
  void dropDecoder();
  // Shows frame index of the current pass over the file; false past the clip's end or
  // when decoding failed.
  bool show(int index);
  void fail(const std::string& reason);

  DebugLog& log_;
  std::string name_;
  int threads_;
  std::string source_;
  bool looping_ = false;
  bool alphaPacked_ = false;

  std::unique_ptr<Decoder> decoder_;
  bool prepared_ = false;
  bool playing_ = false;
  bool atEnd_ = false;    // played to the end without looping: the next play starts over
  int pass_ = 0;          // passes over the file begun since it was opened
  int shown_ = -1;        // index within the pass of the frame shown
  double position_ = 0;   // seconds into the current pass
  PicturePtr frame_;
};

}  // namespace qm
