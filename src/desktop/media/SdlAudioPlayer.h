#pragma once
// The audio player: clips decoded by libsndfile, played through SDL2's audio output.
// Without a sound device (a server, CI) SDL's dummy driver takes the samples at the pace a
// device would, so a clip still plays through and its position still advances. The output
// opens with the first clip and closes when the clip is cleared; each clip is converted
// to the output's rate and channels as it plays.

#include "platform/MediaPlayers.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qm {

class DebugLog;

class SdlAudioPlayer final : public AudioPlayer {
 public:
  explicit SdlAudioPlayer(DebugLog& log);
  SdlAudioPlayer(const SdlAudioPlayer&) = delete;
  SdlAudioPlayer& operator=(const SdlAudioPlayer&) = delete;
  ~SdlAudioPlayer() override;

  bool load(const std::string& path, std::string& error) override;
  bool loadBytes(std::string bytes, std::string& error) override;
  bool hasClip() const override { return static_cast<bool>(track_); }
  void clear() override;
  void play() override;
  void pause() override;
  void stop() override;
  void setVolume(float volume) override;
  float volume() const override { return volume_; }
  bool isPlaying() const override;
  double position() const override;

  // The SDL audio driver the clips go to ("dummy" without a sound device); empty before
  // the first clip.
  std::string driver() const;

 private:
  struct Track;

  bool startAudio(std::string& error);
  bool openOutput(std::string& error);
  void closeOutput();
  // The output's callback, on SDL's audio thread with the device lock held.
  static void pull(void* player, unsigned char* stream, int bytes);

  DebugLog& log_;
  bool audioStarted_ = false;
  std::uint32_t device_ = 0;  // the open SDL output; 0 with no clip
  int outputRate_ = 0;
  int outputChannels_ = 0;
  std::unique_ptr<Track> track_;  // the clip, swapped only under the device lock
  float volume_ = 100;
};

}  // namespace qm
