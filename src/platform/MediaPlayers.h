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
  // Takes path as the source and opens it, stopped at its start; prepared once its first
  // frame can be shown. False, with a debug line, when the file cannot be opened.
  virtual bool open(const std::string& path) = 0;
  // The file that prepare opens, set without opening it.
  virtual void setSource(const std::string& path) = 0;
  virtual const std::string& source() const = 0;
  // Opens the source when it is not open yet (again after stop).
  virtual void prepare() = 0;
  // Plays from where it stands, preparing first when needed; after the end of a clip that
  // does not loop, from the start.
  virtual void play() = 0;
  virtual void pause() = 0;
  // Back to the start and no longer prepared; the source stays for the next prepare.
  virtual void stop() = 0;
  // Stops and lets go of the source.
  virtual void close() = 0;
  virtual void setLooping(bool loop) = 0;
  virtual bool isLooping() const = 0;
  // Side-by-side alpha packing: the left half is the colour, the right half the alpha.
  // Applies to the file opened next.
  virtual void setAlphaPacked(bool packed) = 0;
  virtual bool isAlphaPacked() const = 0;
  virtual bool isPrepared() const = 0;
  virtual bool isPlaying() const = 0;
  // Seconds into the clip of the frame shown; the world's frame time moves it on.
  virtual double time() const = 0;
  // The size of the file's frames; 0 while nothing is prepared.
  virtual int frameWidth() const = 0;
  virtual int frameHeight() const = 0;
  // The frame to show now (transparent when alpha-packed, half as wide as the file's);
  // null before the first.
  virtual PicturePtr currentFrame() const = 0;
  // Raised on the frame loop once the first frame of an opened file can be shown.
  Event<> firstFrameReady;
  // Raised on the frame loop each time a looping clip starts over from its first frame.
  Event<> looped;
};

// One clip at a time. A clip that plays to its end stops there and goes back to its start.
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;
  // Takes a clip (WAV, FLAC, Ogg Vorbis, MP3) in place of the one held, stopped at its
  // start; false with a reason when it cannot, the clip held before kept.
  virtual bool load(const std::string& path, std::string& error) = 0;
  // The same from a clip's encoded bytes, as downloaded or read back from the cache.
  virtual bool loadBytes(std::string bytes, std::string& error) = 0;
  virtual bool hasClip() const = 0;
  virtual void clear() = 0;
  virtual void play() = 0;  // from the start
  virtual void pause() = 0;
  virtual void stop() = 0;  // and back to the start
  // 0 is silent, 100 full; values outside are clamped. Kept from clip to clip.
  virtual void setVolume(float volume) = 0;
  virtual float volume() const = 0;
  virtual bool isPlaying() const = 0;
  virtual double position() const = 0;  // seconds
};

}  // namespace qm
