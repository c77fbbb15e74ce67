#pragma once
// A video player on a <video> element of the page, outside the document. The file is read
// from the data folder and handed to the element as a Blob; the browser decodes and keeps
// time, and each frame the element has presented since the last is drawn into a canvas
// and becomes the picture shown (its alpha unpacked when the file is alpha-packed).
// Everything the components see changes in poll(), on the frame loop.
//
// The play position is the element's, not the frame time: the browser plays in real time
// and drops what it cannot show. A browser that refuses to play sound before the user has
// touched the page plays the video muted, says so in a debug line, and unmutes it at the
// next tap.

#include "platform/MediaPlayers.h"
#include "browser/media/VideoElementFrames.h"

#include <string>

namespace qm {

class DebugLog;
class Files;

class WebVideoPlayer final : public VideoPlayer {
 public:
  // name: how debug lines call this player ("video player", "engine video player").
  WebVideoPlayer(DebugLog& log, const Files& files, std::string name);
  WebVideoPlayer(const WebVideoPlayer&) = delete;
  WebVideoPlayer& operator=(const WebVideoPlayer&) = delete;
  ~WebVideoPlayer() override;

  bool open(const std::string& path) override;
  void setSource(const std::string& path) override { source_ = path; }
  const std::string& source() const override { return source_; }
  void prepare() override;
  void play() override;
  void pause() override;
  void stop() override;
  void close() override;
  void setLooping(bool loop) override;
  bool isLooping() const override { return looping_; }
  void setAlphaPacked(bool packed) override { alphaPacked_ = packed; }
  bool isAlphaPacked() const override { return alphaPacked_; }
  bool isPrepared() const override { return prepared_; }
  bool isPlaying() const override { return playing_; }
  double time() const override { return prepared_ ? time_ : 0; }
  int frameWidth() const override { return prepared_ ? width_ : 0; }
  int frameHeight() const override { return prepared_ ? height_ : 0; }
  PicturePtr currentFrame() const override { return frame_; }

  // Takes the element's new frame and tells what happened to it since the last call. The
  // owner calls it once a frame, at the frame's start.
  void poll();

 private:
  bool openSource();
  void dropElement();
  void fail(const std::string& reason);

  DebugLog& log_;
  const Files& files_;
  std::string name_;
  const int element_;
  VideoElementFrames frames_;
  std::string source_;
  bool looping_ = false;
  bool alphaPacked_ = false;
  bool packedOpen_ = false;  // what the open file was opened with

  bool open_ = false;  // an element holds the source
  bool prepared_ = false;
  bool playing_ = false;
  double time_ = 0;
  bool startedOver_ = false;  // the clock went back; looped is told with the next frame
  int width_ = 0;
  int height_ = 0;
  PicturePtr frame_;
};

}  // namespace qm
