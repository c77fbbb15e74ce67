#include "desktop/media/SdlAudioPlayer.h"

#include "platform/Log.h"
#include "desktop/media/ClipPlayback.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace qm {
namespace {

constexpr Uint16 kOutputFrames = 1024;  // frames the output asks for at a time
constexpr int kBlockFrames = 1024;      // clip frames decoded at a time

// Keeps the output from pulling samples while the clip changes.
class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device_); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock() { SDL_UnlockAudioDevice(device_); }

 private:
  SDL_AudioDeviceID device_;
};

bool defaultDeviceOpens() {
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kOutputFrames;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (device == 0) return false;
  SDL_CloseAudioDevice(device);
  return true;
}

bool startDummyDriver(DebugLog& log, const std::string& reason, std::string& error) {
  log.write("No sound device (" + reason + "): audio plays into SDL's dummy driver");
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio output: ") + SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace

// A clip as it plays, and the converter from its rate and channels to the output's.
struct SdlAudioPlayer::Track {
  Track(std::unique_ptr<SoundClip> clip, SDL_AudioStream* converter)
      : playback(std::move(clip)),
        converter(converter),
        block(static_cast<std::size_t>(kBlockFrames) * playback.clip().channels()) {}
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;
  ~Track() { SDL_FreeAudioStream(converter); }

  ClipPlayback playback;
  SDL_AudioStream* converter;
  std::vector<float> block;
};

SdlAudioPlayer::SdlAudioPlayer(DebugLog& log) : log_(log) {}

SdlAudioPlayer::~SdlAudioPlayer() {
  closeOutput();
  if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL has one audio driver per process. The first player to need it looks for a sound
// device once; without one every player of the process plays into the dummy driver, since
// a clip the user cannot hear must still play through, at its own pace, for whatever waits
// on it.
bool SdlAudioPlayer::startAudio(std::string& error) {
  if (audioStarted_) return true;
  static bool driverChosen = false;
  // With no sound card at all and no sound server to talk to, probing the drivers only
  // fills the terminal with their complaints.
  std::error_code ec;
  const bool soundServer = std::getenv("PULSE_SERVER") || std::getenv("PIPEWIRE_REMOTE") ||
                           std::filesystem::exists("/run/user/" + std::to_string(getuid()) + "/pulse", ec) ||
                           std::filesystem::exists("/run/user/" + std::to_string(getuid()) + "/pipewire-0", ec);
  if (!driverChosen && !soundServer && !std::filesystem::exists("/dev/snd", ec) && !std::getenv("SDL_AUDIODRIVER")) {
    if (!startDummyDriver(log_, "no sound card and no sound server", error)) return false;
    driverChosen = true;
    audioStarted_ = true;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (!startDummyDriver(log_, SDL_GetError(), error)) return false;
  } else if (!driverChosen && !defaultDeviceOpens()) {
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (!startDummyDriver(log_, reason, error)) return false;
  }
  driverChosen = true;
  audioStarted_ = true;
  return true;
}

std::string SdlAudioPlayer::driver() const {
  const char* name = audioStarted_ ? SDL_GetCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

bool SdlAudioPlayer::openOutput(std::string& error) {
  if (device_ != 0) return true;
  if (!startAudio(error)) return false;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kOutputFrames;
  want.callback = &SdlAudioPlayer::pull;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The device's own rate and channels are taken; SDL converts the sample format if needed.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    error = std::string("the sound output cannot be opened: ") + SDL_GetError();
    return false;
  }
  outputRate_ = have.freq;
  outputChannels_ = have.channels;
  return true;
}

void SdlAudioPlayer::closeOutput() {
  // Closing waits for the audio thread, so the clip goes only once nothing pulls from it.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  track_.reset();
}

void SdlAudioPlayer::pull(void* player, unsigned char* stream, int bytes) {
  auto& self = *static_cast<SdlAudioPlayer*>(player);
  int got = 0;
  if (Track* t = self.track_.get()) {
    const int blockBytes = kBlockFrames * static_cast<int>(sizeof(float)) * t->playback.clip().channels();
    // A playback that is not playing gives silence, so this ends whatever the clip does.
    while (SDL_AudioStreamAvailable(t->converter) < bytes) {
      t->playback.fill(t->block.data(), kBlockFrames);
      if (SDL_AudioStreamPut(t->converter, t->block.data(), blockBytes) != 0) break;
    }
    got = std::max(0, SDL_AudioStreamGet(t->converter, stream, bytes));
  }
  std::memset(stream + got, 0, static_cast<std::size_t>(bytes - got));
}

bool SdlAudioPlayer::load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    error = "cannot read " + path;
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return loadBytes(std::move(bytes), error);
}

bool SdlAudioPlayer::loadBytes(std::string bytes, std::string& error) {
  auto clip = SoundClip::open(std::move(bytes));
  if (!clip) {
    error = clip.error();
    return false;
  }
  if (!openOutput(error)) return false;
  const int channels = (*clip)->channels();
  const int rate = (*clip)->sampleRate();
  SDL_AudioStream* converter =
      SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channels), rate, AUDIO_F32SYS,
                         static_cast<Uint8>(outputChannels_), outputRate_);
  if (!converter) {
    error = "a clip of " + std::to_string(channels) + " channels at " + std::to_string(rate) +
            " Hz cannot be played: " + SDL_GetError();
    if (!track_) closeOutput();
    return false;
  }
  auto track = std::make_unique<Track>(std::move(*clip), converter);
  track->playback.setGain(volume_ / 100.0f);
  SDL_PauseAudioDevice(device_, 1);
  {
    DeviceLock lock(device_);
    track_.swap(track);
  }
  return true;  // the clip held before goes here, outside the lock
}

void SdlAudioPlayer::clear() { closeOutput(); }

void SdlAudioPlayer::play() {
  if (!track_) return;
  std::string error;
  bool started = false;
  {
    DeviceLock lock(device_);
    started = track_->playback.play(error);
    SDL_AudioStreamClear(track_->converter);
  }
  if (!started) {
    log_.write("<color=red>The audio clip cannot be played from its start: " + error + "</color>");
    return;
  }
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioPlayer::pause() {
  if (!track_) return;
  SDL_PauseAudioDevice(device_, 1);
  DeviceLock lock(device_);
  track_->playback.pause();
}

void SdlAudioPlayer::stop() {
  if (!track_) return;
  SDL_PauseAudioDevice(device_, 1);
  DeviceLock lock(device_);
  track_->playback.stop();
  SDL_AudioStreamClear(track_->converter);
}

void SdlAudioPlayer::setVolume(float volume) {
  // NaN fails the first test and counts as silent.
  volume_ = !(volume >= 0) ? 0 : volume > 100 ? 100 : volume;
  if (!track_) return;
  DeviceLock lock(device_);
  track_->playback.setGain(volume_ / 100.0f);
}

bool SdlAudioPlayer::isPlaying() const {
  if (!track_) return false;
  DeviceLock lock(device_);
  return track_->playback.playing();
}

double SdlAudioPlayer::position() const {
  if (!track_) return 0;
  DeviceLock lock(device_);
  return track_->playback.position();
}

}  // namespace qm
