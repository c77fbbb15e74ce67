#include "content/manageMusic.h"

#include "cache/CacheNaming.h"
#include "cache/InternetConnection.h"
#include "cache/manageLoaders.h"
#include "catalogue/GetSpreadsheetData.h"
#include "content/parseData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/Device.h"
#include "platform/FileUrl.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MediaPlayers.h"
#include "platform/Platform.h"

#include <algorithm>
#include <utility>

namespace qm {
namespace {

// Reports the request's progress on the content bar until it is complete, then waits
// until it is done.
Routine showProgress(const HttpRequest& request, manageLoaders* loaders) {
  while (request.progress() < 1) {
    if (loaders) loaders->ContentProgress(request.progress());
    co_await waitSeconds(0.1);
  }
  co_await request;
}

}  // namespace

float playerVolumeOf(float AudioVolume) {
  if (!(AudioVolume > 0)) return 0;
  if (AudioVolume <= 1) return AudioVolume * 100;
  return std::min(AudioVolume, 100.0f);
}

void manageMusic::debug(const std::string& line) const { platformOf(*this).log.write(line); }

void manageMusic::start() {
  findPeers();
  if (!source) debug("<color=red>No audio player: audio tracks are not played</color>");
}

// Also from the operations: a component whose object was hidden at scene start has not
// started when the dispatcher first calls it.
void manageMusic::findPeers() {
  const World& w = world();
  const Platform& p = platformOf(*this);
  if (!manageLoaders) manageLoaders = w.find<::qm::manageLoaders>(true);
  if (!parseData) parseData = w.find<::qm::parseData>(true);
  if (!InternetConnection) InternetConnection = w.find<::qm::InternetConnection>(true);
  if (!loader_) loader_ = w.find<GetSpreadsheetData>(true);
  if (!source) source = p.audioPlayer;
  if (!DeviceDataPath.empty()) return;
  // The data folder is the one the table loader chose, by the same rule when it has not.
  if (loader_ && !loader_->DeviceDataPath.empty()) {
    DeviceDataPath = loader_->DeviceDataPath;
  } else {
    DeviceDataPath = p.device.platformKind() == PlatformKind::WindowsEditor ? p.files.projectDataFolder()
                                                                           : p.files.dataFolder();
  }
}

void manageMusic::turnOnLoader(bool shown) {
  if (manageLoaders) manageLoaders->TurnOnLoader(shown);
}

void manageMusic::getMusic(const std::string& musicURL) {
  debug("Get Music...");
  findPeers();
  if (!parseData) {
    debug("<color=red>No content dispatcher: no content description to play audio from</color>");
    return;
  }
  const ContentMetadata& d = parseData->dataList;
  if (d.audio.url.empty()) return;
  if (!d.video.url.empty() && !music) {
    MusicURL = musicURL;
    music = true;
    return;
  }
  turnOnLoader(true);
  std::string url = musicURL;
  if (url.empty()) {
    url = MusicURL;
    turnOnLoader(false);
  }
  if (source && !source->hasClip() && !startRoutine(PreloadMusic(url, false)).valid())
    debug("<color=red>The audio component's object is inactive: the track is not loaded</color>");
  volume = playerVolumeOf(d.audio.volume);
  if (source) source->setVolume(volume);
}

bool manageMusic::takeClip(std::string bytes, bool play, const std::string& from) {
  if (!source) {
    debug("<color=red>No audio player for " + from + "</color>");
    return false;
  }
  std::string error;
  if (!source->loadBytes(std::move(bytes), error)) {
    debug("<color=red>Audio cannot be played (" + error + "): " + from + "</color>");
    return false;
  }
  if (play) source->play();
  TrackLoaded.invoke();
  return true;
}

Routine manageMusic::PreloadMusic(std::string musicURL, bool Play) {
  findPeers();
  Platform& p = platformOf(*this);
  showMusicName = splitAt(musicURL, '/');
  musicName = showMusicName.back();
  MusicFileName = musicName;
  // A name that is no safe file name of the data folder is never looked up nor written:
  // the track is downloaded and played, and not kept.
  const CacheEntry entry =
      cacheEntryFor(musicURL, DeviceDataPath, loader_ ? loader_->reservedFileNames() : std::vector<std::string>{});
  checkFileCachePath = entry.path;
  debug("Check Cache Path: " + checkFileCachePath);
  if (!entry.ok()) debug("<color=red>Audio is not cached (" + entry.refusal + "): " + musicURL + "</color>");

  if (entry.ok() && p.files.isFile(checkFileCachePath)) {
    const std::string path = checkFileCachePath;
    debug("LOAD Audio from CACHE: " + path);
    bool taken = false;
    co_await takeStoredClip(path, Play, taken);
    if (taken) debug("Audio Loaded from CACHE. Playing: file://" + path);
    turnOnLoader(false);
    co_return;
  }

  debug("DOWNLOAD Audio from SERVER: " + musicURL);
  HttpOptions capped;
  capped.maxBytes = maxTrackBytes;
  // Into the cache file as it comes, as a video is: a long track never sits in memory
  // twice, and a cut download leaves nothing under the name.
  HttpRequest request = entry.ok() ? p.http.getFile(musicURL, entry.path, capped) : p.http.get(musicURL, capped);
  co_await showProgress(request, manageLoaders);
  if (request.failed()) {
    if (request.failure() == HttpFailure::TooLarge) {
      // Trying again brings the same track: no retry panel.
      debug("<color=red>Audio is not played: the track is larger than the " +
            std::to_string(maxTrackBytes >> 20) + " MiB the app takes for one track.</color> " + request.error());
    } else {
      if (InternetConnection && InternetConnection->RepeatDownload) InternetConnection->RepeatDownload->setActive(true);
      debug("<color=red>Audio download had an error. Check internet connection!</color> " + request.error());
    }
  } else if (!entry.ok()) {
    if (takeClip(request.text(), Play, musicURL)) debug("Audio Downloaded from Server.  Playing: " + MusicFileName);
  } else {
    request.cancel();
    bool taken = false;
    co_await takeStoredClip(entry.path, Play, taken);
    if (taken) {
      debug("Audio Downloaded from Server.  Playing: " + MusicFileName);
      debug("Audio File Saved to Cache." + entry.path);
    }
  }
  // Loaded or failed, nothing of the track is on its way any more: a bar left up would
  // read "0%" for as long as the marker is in view.
  turnOnLoader(false);
  request.cancel();
}

Routine manageMusic::takeStoredClip(std::string path, bool play, bool& taken) {
  Platform& p = platformOf(*this);
  HttpOptions own;
  own.allowFileUrl = true;
  own.maxBytes = maxTrackBytes;
  HttpRequest request = p.http.get(fileUrl(path), own);
  co_await showProgress(request, manageLoaders);
  if (request.failed()) {
    debug("<color=red>Audio cannot be read from the cache: " + request.error() + "</color>");
    co_return;
  }
  taken = takeClip(request.text(), play, path);
  // What the player refuses is not kept: every later visit would read it back and play
  // nothing, with no download to put it right.
  if (!taken && !p.files.remove(path)) debug("<color=red>Could not delete " + path + "</color>");
}

void manageMusic::PlauAudioAfterVideoStartedPlaying() {
  findPeers();
  if (!source || !source->hasClip()) return;
  source->play();
  turnOnLoader(false);
}

void manageMusic::unloadMusic() {
  stopAllRoutines();
  findPeers();
  if (source) {
    source->pause();
    source->stop();
    source->clear();
  }
  music = false;
  turnOnLoader(false);
}

}  // namespace qm
