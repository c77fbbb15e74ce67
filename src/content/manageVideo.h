#pragma once
// The marker video: resolved to a cache file (video-sharing and file-sharing links get
// names of their own), taken from the cache or downloaded into it with the content
// progress bar, the row's audio loaded and started before it, then opened in the external
// player on the video plane, placed and turned as the content description says. The
// engine's own player plays what the scene gives it, under VideoPlay, VideoStop and
// VideoPause.
//
// A download streams into a temporary file beside the cache file and takes the cache name
// only once complete. A video that cannot be played (a video-sharing link, a failed
// download, a file the player cannot open) shows the pop-up saying so; a cached file the
// player cannot open is removed, so the next find downloads it again. Unloading ends every routine of the component, so
// a marker that is lost never starts its video later.

#include "content/ContentComponents.h"
#include "content/VideoSource.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/ui/Image.h"

#include <string>
#include <vector>

namespace qm {

struct CacheEntry;
class InternetConnection;
class PopupControl;
class RectTransform;
class SceneObject;
class Transform;
class VideoPlayer;
class manageLoaders;
class parseData;

// How the external player reads the path it is given.
enum class VideoLocation { AbsolutePathOrURL, RelativeToDataFolder };

class manageVideo : public VideoContent {
 public:
  // Settings bound in the scene. The players are the platform's when left unset.
  VideoPlayer* ExternalPlayer = nullptr;  // plays every marker video
  VideoLocation _location = VideoLocation::AbsolutePathOrURL;
  VideoPlayer* BuiltInPlayer = nullptr;  // the engine's own, under VideoPlay / VideoStop / VideoPause
  Transform* LookAtTarget = nullptr;
  Transform* LookAtRotationObject = nullptr;
  // Peers, found at start.
  class manageLoaders* manageLoaders = nullptr;
  class parseData* parseData = nullptr;
  MusicContent* manageMusic = nullptr;
  class InternetConnection* InternetConnection = nullptr;
  class PopupControl* PopupControl = nullptr;  // tells the user when a video cannot be played
  SceneObject* NormalVideoPlane = nullptr;  // setting: the plane, a RectTransform with an Image
  SceneObject* VideoPlane = nullptr;        // the plane in use: NormalVideoPlane from start
  ImageMaterial VideoAlpha = ImageMaterial::Transparent;
  ImageMaterial VideoOriginal = ImageMaterial::Default;
  float PosX = 0, PosY = 0, PosZ = 0, Scale = 0, Orientation = 0;
  float rescale = 0;    // the vertical factor of the alpha correction
  float calculate = 0;  // the factor for alpha videos that are not square: 2
  std::string DeviceDataPath;
  std::string YouTubeURL;        // the link being resolved; for a file-sharing link, its download form
  std::string YoutubeFileName;   // the cache file name
  std::string checkFileCachePath;  // empty when the name may not be cached
  std::vector<std::string> showVideoName;  // the link split at "/", for direct links
  std::string videoName;                   // its last segment
  RectTransform* rt = nullptr;  // the plane's layout, taken at start
  RoutineHandle PlayRoutine;    // the latest VideoPlayRoutine started by VideoPlay
  Event<> EventOnVideoFirstFrameReady;
  Event<> VideoPlaying;
  bool Loaded = false;  // a video has been handed to the external player

  // Hosts of the sharing services, as their links spell them.
  std::string VideoShareHost = "www.youtube.com";
  std::string VideoShareShortHost = "youtu.be";
  std::string FileShareHost = "drive.google.com";

  void setLooping(bool loop) override;
  void getVideo(const std::string& videoURL) override;
  Routine CheckVideoCache(std::string videoURL);
  Routine PreloadVideo(std::string videoURL, std::string VideoName);
  void LoadVideo(const std::string& videoURL);
  void unloadVideo() override;

  void AdjustVideoPlacement();
  void TurnOnVideoPlane();
  void RecheckAlphaVideoScale();

  void VideoPlay();
  Routine VideoPlayRoutine();
  void VideoStop();
  void VideoPause();

  // The pop-up's texts for a video that cannot be played.
  static constexpr const char* kCannotPlayHeading = "Video unavailable";
  static constexpr const char* kCannotPlayBody = "This video cannot be played in the app.";
  static constexpr const char* kFailedDownloadBody =
      "This video cannot be played: it could not be downloaded. Check the connection and try again.";
  static constexpr const char* kTooLargeBody = "This video cannot be played: it is larger than the app can store.";
  static constexpr const char* kUnplayableBody = "This video cannot be played";

 protected:
  void start() override;
  void update() override;

 private:
  void findPeers();
  CacheEntry cacheEntryOf(const std::string& fileName) const;
  // The row's audio, loaded and started before the video opens. Awaited inside the cache
  // check, it runs on this component: unloading the video ends it, the audio component's
  // own unload does not.
  Routine loadAudio(std::string musicURL);
  void cannotPlay(const std::string& body);
  void showLoader(bool shown);
  void debug(const std::string& line) const;
};

}  // namespace qm
