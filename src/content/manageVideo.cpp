#include "content/manageVideo.h"

#include "cache/CacheNaming.h"
#include "cache/InternetConnection.h"
#include "cache/manageLoaders.h"
#include "catalogue/GetSpreadsheetData.h"
#include "content/FaceTarget.h"
#include "content/NumberText.h"
#include "content/PopupControl.h"
#include "content/parseData.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MediaPlayers.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cctype>

namespace qm {
namespace {

// The placement of the content description is in units of 1/2000 of the video canvas.
constexpr float kPlacementFactor = 2000;

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

const ContentMetadata& noDescription() {
  static const ContentMetadata kNone;
  return kNone;
}

}  // namespace

void manageVideo::debug(const std::string& line) const { platformOf(*this).log.write(line); }

void manageVideo::start() {
  VideoPlane = NormalVideoPlane;
  if (VideoPlane) {
    VideoPlane->setActive(true);
    rt = VideoPlane->getComponent<RectTransform>();
  }
  const Platform& p = platformOf(*this);
  if (!ExternalPlayer) ExternalPlayer = p.videoPlayer;
  if (!BuiltInPlayer) BuiltInPlayer = p.engineVideoPlayer;
  findPeers();
}

void manageVideo::findPeers() {
  const World& w = world();
  if (!manageLoaders) manageLoaders = w.find<::qm::manageLoaders>(true);
  if (!parseData) parseData = w.find<::qm::parseData>(true);
  if (!manageMusic) manageMusic = w.find<MusicContent>(true);
  if (!InternetConnection) InternetConnection = w.find<::qm::InternetConnection>(true);
  if (!PopupControl) PopupControl = w.find<::qm::PopupControl>(true);
  // The data folder is the one the table loader chose; it chooses it in its own start.
  if (DeviceDataPath.empty()) {
    const GetSpreadsheetData* loader = w.find<GetSpreadsheetData>(true);
    DeviceDataPath = loader && !loader->DeviceDataPath.empty() ? loader->DeviceDataPath
                                                               : platformOf(*this).files.dataFolder();
  }
}

void manageVideo::showLoader(bool shown) {
  if (manageLoaders) manageLoaders->TurnOnLoader(shown);
}

void manageVideo::cannotPlay(const std::string& body) {
  if (PopupControl) PopupControl->PopupTurnOn(kCannotPlayHeading, body);
}

void manageVideo::setLooping(bool loop) {
  if (ExternalPlayer) ExternalPlayer->setLooping(loop);
}

void manageVideo::getVideo(const std::string& videoURL) {
  findPeers();
  showLoader(true);
  startRoutine(CheckVideoCache(videoURL));
}

Routine manageVideo::CheckVideoCache(std::string videoURL) {
  const Platform& p = platformOf(*this);
  findPeers();
  const VideoSource source = videoSourceOf(videoURL, {VideoShareHost, VideoShareShortHost, FileShareHost});
  YouTubeURL = source.kind == VideoLinkKind::FileSharing ? source.fetchURL : videoURL;
  YoutubeFileName = source.fileName;
  if (source.kind == VideoLinkKind::Direct) {
    showVideoName = splitAt(videoURL, '/');
    videoName = showVideoName.back();
  }
  // A name that would leave the data folder or take one of the system's own files is never
  // looked up, and PreloadVideo refuses it.
  checkFileCachePath = cacheEntryOf(YoutubeFileName).path;

  auto audioURL = [this] { return parseData ? parseData->dataList.audio.url : std::string(); };

  if (!checkFileCachePath.empty() && p.files.isFile(checkFileCachePath)) {
    debug("(Video) was already downloaded: " + YoutubeFileName + "  LOADING VIDEO... ");
    showLoader(false);
    if (const std::string audio = audioURL(); !audio.empty()) co_await loadAudio(audio);
    LoadVideo(checkFileCachePath);
    Loaded = true;
    co_return;
  }

  debug("Downloading Video: " + checkFileCachePath);
  if (source.kind != VideoLinkKind::VideoSharing) {
    co_await PreloadVideo(YouTubeURL, YoutubeFileName);
  } else {
    debug("NO YOUTUBE VIDEO PARSING EXISTS");
    cannotPlay(kCannotPlayBody);
  }
  if (const std::string audio = audioURL(); !audio.empty()) {
    debug("Download music from video script");
    co_await loadAudio(audio);
  }
  debug("Downloaded. Starting Video: " + YoutubeFileName);
  LoadVideo(checkFileCachePath);
  Loaded = true;
}

CacheEntry manageVideo::cacheEntryOf(const std::string& fileName) const {
  // The sharing kinds keep whatever follows their prefix, slashes included; such a name
  // would reach into folders.
  if (fileName.find('/') != std::string::npos) return {fileName, {}, "the name holds '/'"};
  const GetSpreadsheetData* loader = world().find<GetSpreadsheetData>(true);
  return cacheEntryFor(fileName, DeviceDataPath, loader ? loader->reservedFileNames() : std::vector<std::string>{});
}

Routine manageVideo::loadAudio(std::string musicURL) {
  if (manageMusic) {
    co_await manageMusic->PreloadMusic(std::move(musicURL), true);
  } else {
    debug("<color=red>No audio component in the scene: the audio of the video is not played</color>");
  }
}

Routine manageVideo::PreloadVideo(std::string videoURL, std::string VideoName) {
  const Platform& p = platformOf(*this);
  findPeers();
  const CacheEntry entry = cacheEntryOf(VideoName);
  if (!entry.ok()) {
    debug("<color=red>The video is not downloaded: its cache name \"" + VideoName + "\" cannot be used (" +
          entry.refusal + ")</color>");
    cannotPlay(kCannotPlayBody);
    co_return;
  }
  const std::string VideoURLPath = entry.path;
  // Straight into a temporary file beside the cache file, renamed to it once complete: a
  // long video never sits in memory, and a cut download leaves nothing under the name.
  HttpRequest request = p.http.getFile(videoURL, VideoURLPath);
  while (request.progress() < 1) {
    if (manageLoaders) manageLoaders->ContentProgress(request.progress());
    co_await waitSeconds(0.1);
  }
  co_await request;

  if (request.failed() && request.failure() == HttpFailure::TooLarge) {
    // Trying again brings the same file: no retry panel.
    debug("<color=red>The video is not downloaded: " + request.error() + ", more than the app stores for one video</color>");
    cannotPlay(kTooLargeBody);
    co_return;
  }
  if (request.failed()) {
    if (InternetConnection && InternetConnection->RepeatDownload) InternetConnection->RepeatDownload->setActive(true);
    debug("<color=red>Video download had an error. Check the internet connection: " + request.error() + "</color>");
    cannotPlay(kFailedDownloadBody);
    co_return;
  }
  showLoader(false);
  debug("File Saved (Video): " + VideoURLPath);
}

void manageVideo::LoadVideo(const std::string& videoURL) {
  findPeers();
  AdjustVideoPlacement();
  TurnOnVideoPlane();
  debug("LoadVideo: " + videoURL);
  debug("START NEW VIDEO PLAYING");
  if (!ExternalPlayer) {
    debug("<color=red>No external video player: the video is not played</color>");
    return;
  }
  const std::string type = lowered(parseData ? parseData->dataList.ContentType : std::string());
  ExternalPlayer->setAlphaPacked(type.find("alpha") != std::string::npos);
  ExternalPlayer->close();
  std::string path = videoURL;
  if (_location == VideoLocation::RelativeToDataFolder)
    path = (DeviceDataPath.empty() || DeviceDataPath.back() == '/' ? DeviceDataPath : DeviceDataPath + "/") + videoURL;
  // The player says why in the log when the file cannot be opened.
  if (ExternalPlayer->open(path)) {
    ExternalPlayer->play();
    return;
  }
  // A cached file the player cannot open is not kept: every later find would fail on it,
  // and the next one downloads it again instead.
  const Platform& p = platformOf(*this);
  if (videoURL != checkFileCachePath || !p.files.isFile(checkFileCachePath)) return;
  if (p.files.remove(checkFileCachePath)) {
    debug("<color=red>The video " + checkFileCachePath + " cannot be played; it is removed from the cache</color>");
  } else {
    debug("<color=red>Could not delete " + checkFileCachePath + "</color>");
  }
  cannotPlay(kUnplayableBody);
}

void manageVideo::AdjustVideoPlacement() {
  const ContentMetadata::Video& video = parseData ? parseData->dataList.video : noDescription().video;
  PosX = video.position.x;
  PosY = video.position.y;
  PosZ = video.position.z;
  Scale = video.scale;
  Orientation = video.orientation;
  // The plane's anchors and pivot sit at its canvas's centre, so its anchored position
  // with depth is its local position.
  Transform* t = VideoPlane ? &VideoPlane->transform() : nullptr;
  if (t) {
    t->setLocalPosition(Vec3(PosX, PosY, PosZ) * kPlacementFactor);
    t->setLocalEulerAngles({Orientation, 0, 0});
  }
  debug("Scale for Video: " + floatText(Scale));
  if (Scale != 0) {
    if (t) t->setLocalScale({Scale, Scale, Scale});
  } else {
    debug("Issue with the Scale size: " + floatText(Scale));
  }
}

void manageVideo::TurnOnVideoPlane() {
  if (VideoPlane) VideoPlane->setActive(true);
}

void manageVideo::RecheckAlphaVideoScale() {
  if (!parseData || parseData->dataList.video.material != "VideoAlpha") return;
  calculate = 2;
  const int height = BuiltInPlayer ? BuiltInPlayer->frameHeight() : 0;
  const int width = BuiltInPlayer ? BuiltInPlayer->frameWidth() : 0;
  debug("Calculate Result: " + floatText(calculate) + "   Height: " + std::to_string(height) +
        "   Width: " + std::to_string(width));
  rescale = height == width ? 1 : calculate;
  if (!VideoPlane) return;
  Transform& t = VideoPlane->transform();
  debug("Set Video Scale: " + vectorText(t.localScale()) + " *  Rescale: " + floatText(rescale));
  t.setLocalScale({Scale, Scale * rescale, Scale});
  debug("Rescaled Video: " + vectorText(t.localScale()));
}

void manageVideo::update() {
  if (!Loaded || !LookAtRotationObject || !LookAtTarget) return;
  if (!parseData || !parseData->dataList.video.lookAt) return;
  faceAboutVertical(*LookAtRotationObject, *LookAtTarget);
}

void manageVideo::unloadVideo() {
  // A cache check, download or audio load under way ends here, so a marker that was lost
  // never starts its video later.
  stopAllRoutines();
  debug("PAUSE VIDEO PLAYING");
  if (ExternalPlayer) ExternalPlayer->pause();
  if (LookAtRotationObject) LookAtRotationObject->setLocalEulerAngles({0, 0, 0});
  Loaded = false;
  if (VideoPlane) {
    VideoPlane->transform().setLocalScale({1, 1, 1});
    VideoPlane->setActive(false);
  }
  showLoader(false);
}

void manageVideo::VideoPlay() {
  debug("VideoPlay()");
  platformOf(*this).device.setRunInBackground(true);
  PlayRoutine = startRoutine(VideoPlayRoutine());
}

Routine manageVideo::VideoPlayRoutine() {
  if (!BuiltInPlayer) {
    debug("Video Player Not Assigned!");
    co_return;
  }
  BuiltInPlayer->prepare();
  debug("Preparing Video");
  while (!BuiltInPlayer->isPrepared()) co_await nextFrame();
  EventOnVideoFirstFrameReady.invoke();
  debug("Done Preparing Video");
  BuiltInPlayer->play();
  if (!BuiltInPlayer->isPlaying()) {
    debug("Played Successfully!!");
    co_return;
  }
  debug("Playing");
  VideoPlaying.invoke();
  // Playing is told once. A routine that went on while another held PlayRoutine would
  // tell it again every frame, and each time restart what listens (the audio among them).
  stopRoutine(PlayRoutine);
}

void manageVideo::VideoStop() {
  stopAllRoutines();
  if (BuiltInPlayer) BuiltInPlayer->stop();
  stopRoutine(PlayRoutine);
}

void manageVideo::VideoPause() {
  if (!BuiltInPlayer) return;
  BuiltInPlayer->pause();
  stopRoutine(PlayRoutine);
}

}  // namespace qm
