#pragma once
// Video and audio players. State changes and events reach components on the frame loop,
// whatever thread decodes.

#include "engine/Event.h"
#include "engine/Picture.h"

#include <string>

namespace qm {

class VideoPlayer {
 public:
  virtual ~VideoPlayer() = default;
  // Opens a file; prepared once its first frame can be shown.
  virtual bool open(const std::string& path) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void close() = 0;
  virtual void setLooping(bool loop) = 0;
  // Side-by-side alpha packing: the left half is the colour, the right half the alpha.
  virtual void setAlphaPacked(bool packed) = 0;
  virtual bool isPrepared() const = 0;
  virtual bool isPlaying() const = 0;
  virtual int frameWidth() const = 0;
  virtual int frameHeight() const = 0;
  // The frame to show now (transparent when alpha-packed); null before the first.
  virtual PicturePtr currentFrame() const = 0;
  Event<> firstFrameReady;
};

class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;
  // Loads a clip (WAV, FLAC, Ogg Vorbis, MP3); false with a reason when it cannot.
  virtual bool load(const std::string& path, std::string& error) = 0;
  virtual void clear() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setVolume(float volume) = 0;
  virtual bool isPlaying() const = 0;
  virtual double position() const = 0;  // seconds
};

}  // namespace qm
