#pragma once
// The marker's audio track, played through the platform's one audio player. A track is
// looked for in the cache first and read back from there; a missing one is downloaded into
// the cache with the content progress bar, as it came, and put into the player; a file the
// player cannot play is not kept. Loaded for a row without video, it is heard once
// PlauAudioAfterVideoStartedPlaying is called (the scene calls it on TrackLoaded); for a
// row with video, only its URL is recorded here and the video component loads and starts
// it before it opens the video.

#include "content/ContentComponents.h"
#include "engine/Event.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

class AudioPlayer;
class GetSpreadsheetData;
class InternetConnection;
class manageLoaders;
class parseData;

// The player's volume (0 silent, 100 full) for a row's AudioVolume: from 0 to 1 a
// fraction of full volume, above 1 a percentage, at most 100; below 0 silent.
float playerVolumeOf(float AudioVolume);

class manageMusic : public MusicContent {
 public:
  // Peers, found at start.
  class manageLoaders* manageLoaders = nullptr;
  class parseData* parseData = nullptr;
  class InternetConnection* InternetConnection = nullptr;
  AudioPlayer* source = nullptr;  // the platform's audio player, taken at start

  float volume = 0;      // the last volume set, on the player's scale of 0..100
  std::string MusicURL;  // the audio URL of a row that has a video
  bool music = false;    // MusicURL is recorded and not yet unloaded
  std::string DeviceDataPath;
  std::vector<std::string> showMusicName;  // the URL split at '/'
  std::string musicName;
  std::string MusicFileName;
  std::string checkFileCachePath;

  // The most one track may take on disk, and in the player's memory once read back.
  std::uint64_t maxTrackBytes = 256ull << 20;

  void getMusic(const std::string& musicURL) override;
  Routine PreloadMusic(std::string musicURL, bool Play) override;
  // Plays the loaded track from its start and hides the content progress bar; bound in
  // the scene.
  void PlauAudioAfterVideoStartedPlaying();
  void unloadMusic() override;

  // Raised when a track has been put into the player, whoever loaded it; a marker lost
  // before its track arrived never raises it.
  Event<> TrackLoaded;

 protected:
  void start() override;

 private:
  void findPeers();
  void debug(const std::string& line) const;
  void turnOnLoader(bool shown);
  // Puts the clip into the player and, with play on, plays it; false (logged) when the
  // bytes are no clip the player can play.
  bool takeClip(std::string bytes, bool play, const std::string& from);
  // Reads a stored track back and puts it into the player (taken says whether it went
  // in); a file the player refuses is removed.
  Routine takeStoredClip(std::string path, bool play, bool& taken);

  const GetSpreadsheetData* loader_ = nullptr;
};

}  // namespace qm
