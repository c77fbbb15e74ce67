#pragma once
// The audio player on Web Audio: the clip's bytes are decoded by the browser into a buffer
// that plays through one gain node, so the volume holds on phones whose media elements
// ignore theirs. WAV, FLAC, Ogg Vorbis and MP3, as far as the browser decodes them.
//
// A browser decodes later than load() returns: load() takes what looks like a clip of one
// of those kinds, a play asked for meanwhile starts once the buffer is there, and a clip
// the browser then cannot decode is a debug line and leaves no clip held. A page that has
// not been touched yet may hold the sound back: the player says so and sounds from the
// next tap. Everything the components see changes on the frame loop, in poll().

#include "platform/MediaPlayers.h"

#include <string>

namespace qm {

class DebugLog;
class Files;

class WebAudioPlayer final : public AudioPlayer {
 public:
  WebAudioPlayer(DebugLog& log, const Files& files);
  WebAudioPlayer(const WebAudioPlayer&) = delete;
  WebAudioPlayer& operator=(const WebAudioPlayer&) = delete;
  ~WebAudioPlayer() override;

  bool load(const std::string& path, std::string& error) override;
  bool loadBytes(std::string bytes, std::string& error) override;
  bool hasClip() const override { return hasClip_; }
  void clear() override;
  void play() override;
  void pause() override;
  void stop() override;
  void setVolume(float volume) override;
  float volume() const override { return volume_; }
  bool isPlaying() const override { return playing_; }
  double position() const override;

  // Hands over the end of a clip and a failed decoding. Once a frame, at its start.
  void poll();

 private:
  DebugLog& log_;
  const Files& files_;
  bool hasClip_ = false;
  bool playing_ = false;
  float volume_ = 100;
};

}  // namespace qm
