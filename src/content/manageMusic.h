#pragma once
// The marker's audio track, played through the platform's one audio player. A track is
// looked for in the cache first and read back from there; a missing one is downloaded with
// the content progress bar, put into the player and stored as it came. Loaded for a row
// without video, it is heard once PlauAudioAfterVideoStartedPlaying is called; for a row
// with video, only its URL is recorded here and the video component loads and starts it
// before it opens the video.

#include "content/Peers.h"

#include <string>
#include <vector>

namespace qm {

class AudioPlayer;
class GetSpreadsheetData;
class InternetConnection;
class manageLoaders;
class parseData;

class manageMusic : public MusicContent {
 public:
  // Peers, found at start.
  class manageLoaders* manageLoaders = nullptr;
  class parseData* parseData = nullptr;
  class InternetConnection* InternetConnection = nullptr;
  AudioPlayer* source = nullptr;  // the platform's audio player, taken at start

  float volume = 0;      // the last volume set, clamped to 0..100
  std::string MusicURL;  // the audio URL of a row that has a video
  bool music = false;    // MusicURL is recorded and not yet unloaded
  std::string DeviceDataPath;
  std::vector<std::string> showMusicName;  // the URL split at '/'
  std::string musicName;
  std::string MusicFileName;
  std::string checkFileCachePath;

  void getMusic(const std::string& musicURL) override;
  Routine PreloadMusic(std::string musicURL, bool Play) override;
  // Plays the loaded track from its start and hides the content progress bar; bound in
  // the scene.
  void PlauAudioAfterVideoStartedPlaying();
  void unloadMusic() override;

 protected:
  void start() override;

 private:
  void findPeers();
  void debug(const std::string& line) const;
  void turnOnLoader(bool shown);
  // Puts the clip into the player and, with play on, plays it; false (logged) when the
  // bytes are no clip the player can play.
  bool takeClip(std::string bytes, bool play, const std::string& from);

  const GetSpreadsheetData* loader_ = nullptr;
};

}  // namespace qm
