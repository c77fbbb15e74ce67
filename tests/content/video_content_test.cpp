// The marker video: link kinds and cache names, the cache over the loopback server, the
// audio hand-over, playing in the real players, placement, the alpha correction and the
// built-in player's controls. The clips are real, written by the test.
#include "cache/InternetConnection.h"
#include "cache/manageLoaders.h"
#include "content/PopupControl.h"
#include "content/VideoFrameDisplay.h"
#include "content/VideoSource.h"
#include "content/manageVideo.h"
#include "content/parseData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "desktop/media/FfmpegVideoPlayer.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TestPlatform.h"
#include "support/VideoClips.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <ostream>

namespace qm::test {
namespace {

using ::testing::ElementsAre;

// GoogleTest needs suite case names that are unique and built only from letters, digits and
// underscores, so each name field is written as one word. The lambda is generic because the
// parameter structs share nothing but that field.
auto caseName = [](const auto& info) { return std::string(info.param.name); };

// --- link kinds and cache names

struct LinkCase {
  const char* name;
  std::string url;
  VideoLinkKind kind;
  std::string fileName;
  std::string fetchURL;  // empty: never downloaded
  // GoogleTest prints a parameter through this operator when a case fails; without it the report
  // would show the raw bytes of the struct.
  friend std::ostream& operator<<(std::ostream& os, const LinkCase& c) { return os << c.name; }
};

// The hosts are passed into the classification rather than built into it, so a test can change or
// blank one of them, as the separate test below does.
const VideoShareHosts kHosts{"www.youtube.com", "youtu.be", "drive.google.com"};

class VideoLinks : public ::testing::TestWithParam<LinkCase> {};

// This calls the link function alone, with no scene or server, so the public hosts in the table
// are never contacted.
TEST_P(VideoLinks, getTheirOwnCacheNameAndDownloadAddress) {
  const LinkCase& c = GetParam();
  const VideoSource s = videoSourceOf(c.url, kHosts);
  EXPECT_EQ(s.kind, c.kind);
  EXPECT_EQ(s.fileName, c.fileName);
  EXPECT_EQ(s.fetchURL, c.fetchURL);
}

// The name is what remains once a known prefix is cut off. From "watch?v=dQw4&t=42" the text
// "dQw4&t=42" is left and ".mp4" is added. Where the kind matches but no prefix does, nothing is
// cut, so "youtube-intro.mp4" keeps its whole address and ends in ".mp4.mp4". Direct links take
// the text after the last slash and get no extension added.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoLinks,
    ::testing::Values(
        LinkCase{"aFileSharingLinkIsItsIdAsMp4FetchedFromTheDownloadForm",
                 "https://drive.google.com/open?id=1AbC", VideoLinkKind::FileSharing, "1AbC.mp4",
                 "https://drive.google.com/uc?id=1AbC"},
        LinkCase{"aShortVideoSharingLinkIsItsIdAsMp4AndNeverFetched", "https://youtu.be/dQw4", VideoLinkKind::VideoSharing,
                 "dQw4.mp4", ""},
        LinkCase{"aWatchPageKeepsTheQueryAfterItsIdInTheName", "https://www.youtube.com/watch?v=dQw4&t=42",
                 VideoLinkKind::VideoSharing, "dQw4&t=42.mp4", ""},
        LinkCase{"aPlainHttpWatchPageLosesItsPrefixToo", "http://www.youtube.com/watch?v=dQw4",
                 VideoLinkKind::VideoSharing, "dQw4.mp4", ""},
        LinkCase{"anyLinkHoldingYoutuIsOfTheVideoSharingKind", "https://cdn.example.org/youtube-intro.mp4",
                 VideoLinkKind::VideoSharing, "https://cdn.example.org/youtube-intro.mp4.mp4", ""},
        LinkCase{"theKindIgnoresLetterCaseButThePrefixesDoNot", "HTTPS://YOUTU.BE/dQw4", VideoLinkKind::VideoSharing,
                 "HTTPS://YOUTU.BE/dQw4.mp4", ""},
        LinkCase{"aDirectLinkIsItsLastSegment", "https://cdn.example.org/v/clip.mp4", VideoLinkKind::Direct, "clip.mp4",
                 "https://cdn.example.org/v/clip.mp4"},
        LinkCase{"aDirectLinkWithoutExtensionGetsNoneAdded", "https://cdn.example.org/v/intro", VideoLinkKind::Direct,
                 "intro", "https://cdn.example.org/v/intro"}),
    caseName);

// The link has the same "open?id=" shape as a file-sharing link, yet it must fall through to
// Direct. Its name is then its last segment with the query left in, "open?id=7", and no ".mp4" is
// added.
TEST(VideoLinks, noLinkIsOfTheFileSharingKindWhileItsHostIsUnset) {
  const VideoSource s = videoSourceOf("https://cdn.example.org/open?id=7", {"www.youtube.com", "youtu.be", ""});
  EXPECT_EQ(s.kind, VideoLinkKind::Direct);
  EXPECT_EQ(s.fileName, "open?id=7");
}

// --- the component in a small AR scene over the real services

// Records the audio hand-over, and how far the video was when the audio load ended.
class AudioRecorder final : public MusicContent {
 public:
  // Entries stay in call order, so a test can compare the whole list and catch a missing, extra or
  // misplaced call.
  std::vector<std::string> calls;
  // The load must outlast the two or three frames that tests run before they interrupt it; a much
  // shorter value would let it end before the interruption.
  double loadSeconds = 0.5;  // as a download of the track takes a while

  void getMusic(const std::string& musicURL) override { calls.push_back("getMusic " + musicURL); }
  // The address is taken by value because a coroutine keeps its own copy of such a parameter
  // across the suspension, while a reference could outlive the caller's string.
  Routine PreloadMusic(std::string musicURL, bool play) override {
    calls.push_back("PreloadMusic " + musicURL + (play ? " play" : ""));
    co_await waitSeconds(loadSeconds);
    // The player is looked at after the wait, not before it: "closed" at this point shows that the
    // video component held the video back for the whole audio load.
    const VideoPlayer* external = platformOf(*this).videoPlayer;
    calls.push_back(std::string("PreloadMusic ended, video ") + (external->source().empty() ? "closed" : "open"));
    // The same moment also goes to the shared log, where its place can be compared with the
    // component's "LoadVideo" line.
    platformOf(*this).log.write("AudioRecorder: PreloadMusic ended");
  }
  void unloadMusic() override { calls.push_back("unloadMusic"); }
};

// A complete scene for one test. Members are built in the order they are declared and destroyed in
// reverse, so moving platform or driver changes which of them is still alive while the others are
// torn down.
struct VideoScene {
  TestPlatform platform;  // outlives the world
  LoopbackServer server;
  FrameDriver driver{0.02};
  // Bound to the world inside driver, so it has to be declared after driver.
  World& world = driver.world();

  // These pointers are borrowed: the world creates and holds the objects, and the constructor
  // fills in the pointers. They start as null only until that has happened.
  SceneObject* contentPanel = nullptr;
  SceneObject* repeatDownload = nullptr;
  SceneObject* popupWindow = nullptr;
  Text* heading = nullptr;
  Text* body = nullptr;
  parseData* dispatch = nullptr;
  AudioRecorder* music = nullptr;
  manageVideo* video = nullptr;
  SceneObject* turn = nullptr;
  SceneObject* plane = nullptr;
  Image* planeImage = nullptr;
  SceneObject* eye = nullptr;

  // A test can pass its own HTTP settings, for instance a small size limit, and they reach the
  // platform before anything in the scene exists.
  explicit VideoScene(HttpClientSettings http = TestPlatform::quickHttp()) : platform(http) {
    // Attached before any component is added, since components such as AudioRecorder reach the
    // player and the log through the platform.
    platform.attach(world);
    SceneObject& ui = world.createObject("Canvas");
    contentPanel = &ui.createChild("ContentPanel");
    // The panels and the pop-up start hidden, so a test that finds one active knows that the code
    // under test showed it.
    contentPanel->setActive(false);
    repeatDownload = &ui.createChild("RepeatDownload");
    repeatDownload->setActive(false);
    popupWindow = &ui.createChild("PopupWindow");
    heading = &popupWindow->createChild("Heading").addComponent<Text>();
    body = &popupWindow->createChild("Body").addComponent<Text>();
    popupWindow->setActive(false);

    SceneObject& ar = world.createObject("AR");
    ar.addComponent<manageLoaders>().ContentPanel = contentPanel;
    ar.addComponent<InternetConnection>().RepeatDownload = repeatDownload;
    auto& popup = ar.addComponent<PopupControl>();
    popup.PopupWindow = popupWindow;
    popup.headingText = heading;
    popup.bodyText = body;
    dispatch = &ar.addComponent<parseData>();

    // The plane on a world-space canvas, under the object look-at turns; the component
    // itself on an object that stays shown.
    SceneObject& content = world.createObject("ARContent");
    // The dispatcher gets the content root, below which the plane, the audio and the video
    // component all lie.
    dispatch->ARContent = &content;
    // Look-at turns this outer object while placement writes to the plane below it, so the two
    // never overwrite each other's transform.
    turn = &content.createChild("VideoLookAtRotation");
    SceneObject& canvas = turn->createChild("VideoCanvas");
    canvas.addComponent<Canvas>().renderMode = RenderMode::WorldSpace;
    canvas.addComponent<RectTransform>().sizeDelta = {2000, 2000};
    plane = &canvas.createChild("VideoPlane");
    // The side of 2000 equals the factor that placement applies to positions, so a position of 0.1
    // shifts the plane by 200, a tenth of its side.
    plane->addComponent<RectTransform>().sizeDelta = {2000, 2000};
    planeImage = &plane->addComponent<Image>();
    plane->addComponent<VideoFrameDisplay>();
    // The recorder is not assigned to the video component here; the component finds it by itself
    // when a description names an audio track.
    music = &content.createChild("Audio").addComponent<AudioRecorder>();
    video = &content.createChild("Video").addComponent<manageVideo>();
    video->NormalVideoPlane = plane;
    video->LookAtRotationObject = &turn->transform();
    eye = &world.createObject("ARCamera");
    video->LookAtTarget = &eye->transform();
    // One frame passes before the test body starts, so tests begin with a scene that is already
    // running.
    driver.runFrames(1);
  }

  // A reference to the dispatcher's live data. Tests change it before calling getVideo or a
  // placement method, which spares them from writing JSON for a single field.
  ContentMetadata& description() { return dispatch->dataList; }
  // Must build the same path as the component does, because tests compare it with
  // checkFileCachePath, with log lines and with the player's source.
  std::string cachePath(const std::string& name) const { return platform.dataFolder + "/" + name; }
  // Puts a playable clip directly under the cache name, so that the next getVideo for that name is
  // a hit.
  void cache(const std::string& name, const ClipSpec& spec = {}) { writeClip(cachePath(name), spec); }
  void serve(const std::string& path, const ClipSpec& spec = {}) { server.setFile(path, clipBytes(spec), "video/mp4"); }
  // Returns false when the frames run out, so callers assert on it. Loaded means only that the
  // attempt has ended: it also becomes true after a failed download or for a link that cannot be
  // played.
  bool runUntilLoaded(int maxFrames = 3000) {
    return driver.runUntil([this] { return video->Loaded; }, maxFrames, 0.001);
  }
  // The player that marker videos are opened in, by way of getVideo and unloadVideo.
  FfmpegVideoPlayer& external() { return *platform.videoPlayer; }
  // The separate player behind VideoPlay, VideoPause and VideoStop. It is also where
  // RecheckAlphaVideoScale takes the frame size from.
  FfmpegVideoPlayer& builtIn() { return *platform.engineVideoPlayer; }
  const LogCapture& log() const { return platform.capture; }
  // Gives the index of the first line holding the text. With no match the result is the number of
  // lines, so a missing line counts as later than every line that was found.
  std::size_t lineIndex(const std::string& part) const {
    const auto& lines = log().lines();
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }) -
           lines.begin();
  }
  // The data folder holds no video but these (and the preference store).
  std::vector<std::string> videoFiles() const {
    // Names holding ".part" are collected along with the videos, so an expected list also proves
    // that no temporary download was left behind.
    std::vector<std::string> out;
    for (const std::string& f : listFiles(platform.dataFolder))
      if (f.find(".mp4") != std::string::npos || f.find(".part") != std::string::npos) out.push_back(f);
    return out;
  }
};

// Follows a miss from the call to the picture: the progress panel appears within getVideo, the
// file is stored, the player opens it from disk, and the panel is hidden again.
TEST(VideoCache, aMissDownloadsIntoTheCacheAndPlaysTheStoredFile) {
  VideoScene s;
  s.serve("/media/clip.mp4");
  const std::string url = s.server.url("/media/clip.mp4");
  s.video->getVideo(url);
  EXPECT_TRUE(s.contentPanel->activeSelf());
  ASSERT_TRUE(s.runUntilLoaded());

  EXPECT_EQ(s.server.requestCount("/media/clip.mp4"), 1);
  EXPECT_THAT(s.videoFiles(), ElementsAre("clip.mp4"));
  EXPECT_EQ(s.video->YoutubeFileName, "clip.mp4");
  EXPECT_EQ(s.video->videoName, "clip.mp4");
  // The component keeps the full path as well as the bare name, and both have to agree with the
  // path handed to the player.
  EXPECT_EQ(s.video->checkFileCachePath, s.cachePath("clip.mp4"));
  EXPECT_TRUE(s.log().contains("Downloading Video: " + s.cachePath("clip.mp4")));
  EXPECT_TRUE(s.log().contains("File Saved (Video): " + s.cachePath("clip.mp4")));
  EXPECT_TRUE(s.log().contains("Downloaded. Starting Video: clip.mp4"));
  EXPECT_TRUE(s.log().contains("LoadVideo: " + s.cachePath("clip.mp4")));
  EXPECT_FALSE(s.contentPanel->activeSelf());
  EXPECT_FALSE(s.repeatDownload->activeSelf());
  EXPECT_FALSE(s.popupWindow->activeSelf());
  EXPECT_EQ(s.external().source(), s.cachePath("clip.mp4"));
  EXPECT_TRUE(s.external().isPlaying());

  // The plane shows the player's frames from the frame after it opened.
  s.driver.runFrames(1);
  EXPECT_TRUE(s.plane->activeInHierarchy());
  ASSERT_TRUE(s.planeImage->picture);
  // The test clips carry their frame number in the picture, so 0 shows that playing began at the
  // first frame and that the plane holds a real decoded image.
  EXPECT_EQ(frameNumberOf(*s.planeImage->picture), 0);
  EXPECT_EQ(s.planeImage->material, ImageMaterial::Default);
}

TEST(VideoCache, aHitPlaysWithoutARequestAndHidesTheProgressPanelAtOnce) {
  VideoScene s;
  s.cache("clip.mp4");
  // The server could deliver the clip as well, so a needless request would succeed and be counted
  // rather than pass unnoticed as an error.
  s.serve("/media/clip.mp4");
  s.video->getVideo(s.server.url("/media/clip.mp4"));
  // No audio to wait for: the cached file is opened within the call.
  EXPECT_TRUE(s.video->Loaded);
  EXPECT_FALSE(s.contentPanel->activeSelf());
  EXPECT_TRUE(s.log().contains("(Video) was already downloaded: clip.mp4  LOADING VIDEO... "));
  EXPECT_EQ(s.external().source(), s.cachePath("clip.mp4"));
  // A few frames go by before the count is read, to give a stray request time to arrive.
  s.driver.runFrames(5);
  EXPECT_EQ(s.server.requestCount("/media/clip.mp4"), 0);
}

struct FailureCase {
  const char* name;
  // Applied after the clip has been set on the server, so it changes how an existing file is
  // answered.
  std::function<void(LoopbackServer&, const std::string& path)> fault;
  friend std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }
};

class FailedDownloads : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedDownloads, showTheRetryPanelAndThePopUpAndStoreNothing) {
  VideoScene s;
  // A longer clip than the default, so that the case that cuts the connection after 2000 bytes
  // does so in the middle of the body.
  s.serve("/media/clip.mp4", ClipSpec{.frames = 200});
  GetParam().fault(s.server, "/media/clip.mp4");
  s.video->getVideo(s.server.url("/media/clip.mp4"));
  // The wait ends on failure too, because Loaded is set once the attempt is over, whether or not a
  // video plays.
  ASSERT_TRUE(s.runUntilLoaded());

  EXPECT_TRUE(s.repeatDownload->activeSelf());
  EXPECT_TRUE(s.popupWindow->activeSelf());
  EXPECT_EQ(s.heading->text, manageVideo::kCannotPlayHeading);
  EXPECT_EQ(s.body->text, manageVideo::kFailedDownloadBody);
  EXPECT_TRUE(s.log().mentions("Video download had an error. Check the internet connection: "));
  EXPECT_FALSE(s.log().mentions("File Saved (Video)"));
  // Nothing under the cache name, and no temporary file left beside it.
  EXPECT_TRUE(s.videoFiles().empty());
  // The video is still handed over, and the player says it has no file.
  EXPECT_TRUE(s.log().contains("LoadVideo: " + s.cachePath("clip.mp4")));
  EXPECT_TRUE(s.log().mentions("The video player cannot open " + s.cachePath("clip.mp4")));
  EXPECT_FALSE(s.external().isPlaying());
  // A failed download does not hide the plane; that is left to unloadVideo.
  EXPECT_TRUE(s.plane->activeSelf());
}

// One case gets an error status instead of the video, the other loses the connection after the
// body has started. Both must end in the same state, with no trace of the bytes that did arrive.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedDownloads,
    ::testing::Values(
        FailureCase{"notFound", [](LoopbackServer& server, const std::string& path) { server.answerStatus(path, 404); }},
        FailureCase{"connectionResetMidBody",
                    [](LoopbackServer& server, const std::string& path) { server.resetAfter(path, 2000); }}),
    caseName);

struct UnplayableCase {
  const char* name;
  bool cachedBefore;  // the file was in the cache already; otherwise the find downloads it
};

class UnplayableVideo : public ::testing::TestWithParam<UnplayableCase> {};

// The bad file is found out only when the player tries to open it. It must then leave the cache,
// or each later find would be a hit on the same unusable file.
TEST_P(UnplayableVideo, isNotKeptSaysItCannotBePlayedAndTheNextFindDownloadsItAgain) {
  VideoScene s;
  // What a file-sharing "view" link serves in place of the file.
  const std::string page = "<!DOCTYPE html><html><body>Open in the viewer</body></html>";
  // In the cached case the server has nothing at this path yet, so the first find has to be
  // answered from the data folder alone.
  if (GetParam().cachedBefore) {
    std::ofstream(s.cachePath("clip.mp4"), std::ios::binary) << page;
  } else {
    s.server.setFile("/media/clip.mp4", page, "text/html");
  }
  const std::string url = s.server.url("/media/clip.mp4");
  s.video->getVideo(url);
  ASSERT_TRUE(s.runUntilLoaded());

  EXPECT_TRUE(s.popupWindow->activeSelf());
  EXPECT_EQ(s.heading->text, manageVideo::kCannotPlayHeading);
  EXPECT_EQ(s.body->text, "This video cannot be played");
  EXPECT_FALSE(s.external().isPlaying());
  // The transfer itself went well, so there is no connection problem for the retry panel to offer
  // a remedy for.
  EXPECT_FALSE(s.repeatDownload->activeSelf());
  EXPECT_THAT(s.videoFiles(), ::testing::IsEmpty());
  EXPECT_TRUE(s.log().mentions("cannot be played; it is removed from the cache"));

  // Once the server serves the video, the next find fetches it and plays it.
  s.video->unloadVideo();
  s.serve("/media/clip.mp4");
  s.video->getVideo(url);
  ASSERT_TRUE(s.runUntilLoaded());
  // With the page cached beforehand, only the second find reaches the server, which makes 1
  // request. Otherwise both finds do, which makes 2.
  EXPECT_EQ(s.server.requestCount("/media/clip.mp4"), GetParam().cachedBefore ? 1 : 2);
  EXPECT_TRUE(s.external().isPlaying());
  EXPECT_THAT(s.videoFiles(), ElementsAre("clip.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnplayableVideo,
                         ::testing::Values(UnplayableCase{"downloaded", false}, UnplayableCase{"foundInTheCache", true}),
                         caseName);

TEST(VideoCache, aFolderOfTheCacheNameIsNoCachedVideo) {
  VideoScene s;
  // The path exists but is not a regular file, so a check for mere existence would report a hit
  // and give the player a folder.
  std::filesystem::create_directories(s.cachePath("clip.mp4"));
  s.serve("/media/clip.mp4");
  s.video->getVideo(s.server.url("/media/clip.mp4"));
  ASSERT_TRUE(s.runUntilLoaded());
  EXPECT_FALSE(s.log().mentions("was already downloaded"));
  EXPECT_EQ(s.server.requestCount("/media/clip.mp4"), 1);
  // The download that follows the miss must not delete or replace the folder that occupies the
  // name.
  EXPECT_TRUE(std::filesystem::is_directory(s.cachePath("clip.mp4")));
}

TEST(VideoCache, aVideoOverTheDiskCapSaysSoAndOffersNoRetry) {
  HttpClientSettings http = TestPlatform::quickHttp();
  // Low enough for the ordinary test clip to exceed it, so no large file is needed.
  http.maxFileBytes = 1000;
  VideoScene s(http);
  s.serve("/media/clip.mp4");
  s.video->getVideo(s.server.url("/media/clip.mp4"));
  ASSERT_TRUE(s.runUntilLoaded());
  EXPECT_TRUE(s.log().mentions("Response too large: more than 1000 bytes, more than the app stores for one video"));
  // An oversized video has its own log line and pop-up text, and it brings up no retry panel,
  // since the same file would be too large again.
  EXPECT_FALSE(s.log().mentions("Check the internet connection"));
  EXPECT_EQ(s.body->text, manageVideo::kTooLargeBody);
  EXPECT_FALSE(s.repeatDownload->activeSelf());
  EXPECT_THAT(s.videoFiles(), ::testing::IsEmpty());
}

// Looks at the cache name on every frame of a slowed download. It may be absent or complete but
// nothing in between, because a partial file there would count as a hit on a later find.
TEST(VideoCache, aDownloadUnderWayNeverShowsAPartialFileUnderTheCacheName) {
  VideoScene s;
  s.serve("/media/clip.mp4", ClipSpec{.frames = 100});
  s.server.sendSlowly("/media/clip.mp4", 2000, 0.01);
  s.video->getVideo(s.server.url("/media/clip.mp4"));
  // Made from the same specification as the served clip, so its size is the only one the finished
  // file may have.
  const std::uintmax_t whole = clipBytes(ClipSpec{.frames = 100}).size();
  int framesWithoutTheFile = 0;
  // Remembers the last size seen that was not the full one; it stays empty when no such moment
  // occurs.
  std::optional<std::uintmax_t> partial;
  ASSERT_TRUE(s.driver.runUntil(
      [&] {
        std::error_code ec;
        // The overload with an error code reports a missing file through ec instead of throwing,
        // which is the normal state until the download ends.
        const std::uintmax_t size = std::filesystem::file_size(s.cachePath("clip.mp4"), ec);
        if (ec) ++framesWithoutTheFile;
        else if (size != whole) partial = size;
        return s.video->Loaded;
      },
      6000, 0.002));
  EXPECT_EQ(partial, std::nullopt);
  EXPECT_GT(framesWithoutTheFile, 5);  // the download took a while, and the name stayed free
  EXPECT_EQ(std::filesystem::file_size(s.cachePath("clip.mp4")), whole);
}

// The "Downloading Video" line is written here too, so that line alone is no proof of a request;
// the client's count of active requests is checked as well.
TEST(VideoCache, aVideoSharingLinkIsNeverFetchedAndTellsTheUserItCannotBePlayed) {
  VideoScene s;
  s.video->getVideo("https://youtu.be/dQw4");
  // Ten frames are enough because nothing has to come over the network.
  ASSERT_TRUE(s.runUntilLoaded(10));
  EXPECT_TRUE(s.log().contains("Downloading Video: " + s.cachePath("dQw4.mp4")));
  EXPECT_TRUE(s.log().contains("NO YOUTUBE VIDEO PARSING EXISTS"));
  EXPECT_EQ(s.platform.http->activeCount(), 0u);
  EXPECT_TRUE(s.popupWindow->activeSelf());
  EXPECT_EQ(s.heading->text, manageVideo::kCannotPlayHeading);
  EXPECT_EQ(s.body->text, manageVideo::kCannotPlayBody);
  // Only a failed download shows the retry panel.
  EXPECT_FALSE(s.repeatDownload->activeSelf());
  EXPECT_TRUE(s.log().contains("LoadVideo: " + s.cachePath("dQw4.mp4")));
}

// The cache is looked at before the kind of link matters: a kind that is never fetched still plays
// if a file of its name is there.
TEST(VideoCache, aVideoSharingLinkPlaysAFileOfItsNameFoundInTheCache) {
  VideoScene s;
  s.cache("dQw4.mp4");
  s.video->getVideo("https://www.youtube.com/watch?v=dQw4");
  EXPECT_TRUE(s.video->Loaded);
  EXPECT_EQ(s.external().source(), s.cachePath("dQw4.mp4"));
  EXPECT_FALSE(s.popupWindow->activeSelf());
}

TEST(VideoCache, aFileSharingLinkIsResolvedToItsDownloadForm) {
  VideoScene s;
  // With the file already cached, the test can use a real host name without any request being sent
  // to it.
  s.cache("1AbC.mp4");
  s.video->getVideo("https://drive.google.com/open?id=1AbC");
  EXPECT_EQ(s.video->YouTubeURL, "https://drive.google.com/uc?id=1AbC");
  EXPECT_EQ(s.video->YoutubeFileName, "1AbC.mp4");
  EXPECT_EQ(s.external().source(), s.cachePath("1AbC.mp4"));
}

TEST(VideoCache, aNameThatWouldLeaveTheDataFolderIsNeitherLookedUpNorDownloaded) {
  VideoScene s;
  // A decoy outside the data folder. The id "../x" gives the name "../x.mp4", and following it
  // upwards could reach this file, which would then show as the player's source.
  std::ofstream(s.platform.folder / "x.mp4") << "outside";
  s.video->getVideo("https://drive.google.com/open?id=../x");
  ASSERT_TRUE(s.runUntilLoaded(10));
  EXPECT_EQ(s.platform.http->activeCount(), 0u);
  EXPECT_TRUE(s.log().mentions("cannot be used (the name holds '/')"));
  EXPECT_TRUE(s.popupWindow->activeSelf());
  // The name is refused before the player is involved, so the player has not been given any path.
  EXPECT_TRUE(s.external().source().empty());
}

// --- the audio hand-over

struct AudioCase {
  const char* name;
  // Whether the clip is in the cache at the start. The component reaches the audio step by a
  // different route in each case, and the order must hold on both.
  bool cached;
  friend std::ostream& operator<<(std::ostream& os, const AudioCase& c) { return os << c.name; }
};

class AudioHandOver : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioHandOver, theAudioLoadEndsBeforeTheVideoOpens) {
  VideoScene s;
  if (GetParam().cached) s.cache("clip.mp4");
  s.serve("/media/clip.mp4");
  // Setting an audio address is what makes the component start the track and wait for it; without
  // one, a cached video opens within the getVideo call.
  s.description().audio.url = "https://cdn.example.org/tune.wav";
  s.video->getVideo(s.server.url("/media/clip.mp4"));
  ASSERT_TRUE(s.runUntilLoaded());
  // "video closed" in the second entry is the actual proof: the player still had no source when
  // the audio load ended.
  EXPECT_THAT(s.music->calls,
              ElementsAre("PreloadMusic https://cdn.example.org/tune.wav play", "PreloadMusic ended, video closed"));
  EXPECT_LT(s.lineIndex("AudioRecorder: PreloadMusic ended"), s.lineIndex("LoadVideo: "));
  EXPECT_EQ(s.external().source(), s.cachePath("clip.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioHandOver,
                         ::testing::Values(AudioCase{"onACacheHit", true}, AudioCase{"afterADownload", false}),
                         caseName);

TEST(AudioHandOver, theAudioLoadRunsOnTheVideoComponentSoTheAudioComponentCannotStopIt) {
  VideoScene s;
  s.cache("clip.mp4");
  s.description().audio.url = "https://cdn.example.org/tune.wav";
  s.video->getVideo("https://cdn.example.org/clip.mp4");
  // Two frames bring the audio load to its wait, so that the stop below hits it while it is
  // suspended.
  s.driver.runFrames(2);
  // Would end the load if it belonged to the audio component. The video would then wait for
  // something that never finishes, and runUntilLoaded would return false.
  s.music->stopAllRoutines();
  ASSERT_TRUE(s.runUntilLoaded());
  EXPECT_EQ(s.music->calls.back(), "PreloadMusic ended, video closed");
}

struct UnloadCase {
  const char* name;
  // Only starts the work; the test itself runs the frames and does the unloading, so every case is
  // interrupted at the same point.
  std::function<void(VideoScene&)> arrange;  // what is under way when the marker is lost
  std::vector<std::string> videoFiles;       // in the data folder afterwards
  friend std::ostream& operator<<(std::ostream& os, const UnloadCase& c) { return os << c.name; }
};

class UnloadUnderWay : public ::testing::TestWithParam<UnloadCase> {};

TEST_P(UnloadUnderWay, endsItSoTheLostMarkersVideoNeverStarts) {
  VideoScene s;
  GetParam().arrange(s);
  // Far enough for the work to be under way, but not for the slowed download or the audio load to
  // be complete.
  s.driver.runFrames(3);
  s.video->unloadVideo();
  // The condition is never true, so all 300 frames run. A routine that survived the unload would
  // have time to open the video here.
  s.driver.runUntil([] { return false; }, 300, 0.001);

  EXPECT_FALSE(s.video->Loaded);
  EXPECT_FALSE(s.log().mentions("LoadVideo: "));
  EXPECT_TRUE(s.external().source().empty());
  EXPECT_FALSE(s.plane->activeSelf());
  EXPECT_FALSE(s.contentPanel->activeSelf());
  EXPECT_TRUE(s.log().contains("PAUSE VIDEO PLAYING"));
  // The client must have let go of the request as well; stopping the routine alone would not show
  // that the transfer has ended.
  EXPECT_EQ(s.platform.http->activeCount(), 0u);
  // A download let go of leaves nothing in the data folder, not even a temporary file.
  EXPECT_EQ(s.videoFiles(), GetParam().videoFiles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnloadUnderWay,
    ::testing::Values(
        UnloadCase{"aDownload",
                   [](VideoScene& s) {
                     // A long clip sent slowly, so the transfer cannot finish within the three
                     // frames before the unload.
                     s.serve("/media/clip.mp4", ClipSpec{.frames = 100});
                     s.server.sendSlowly("/media/clip.mp4", 500, 0.05);
                     s.video->getVideo(s.server.url("/media/clip.mp4"));
                   },
                   {}},
        UnloadCase{"anAudioLoad",
                   [](VideoScene& s) {
                     // The video is already cached, which leaves the audio load as the only thing
                     // being waited for. The cached file has to survive the unload.
                     s.cache("clip.mp4");
                     s.description().audio.url = "https://cdn.example.org/tune.wav";
                     s.video->getVideo("https://cdn.example.org/clip.mp4");
                   },
                   {"clip.mp4"}}),
    caseName);

// --- the dispatcher's description, the players and the plane

struct PackingCase {
  const char* name;
  std::string contentType;
  bool packed;
  friend std::ostream& operator<<(std::ostream& os, const PackingCase& c) { return os << c.name; }
};

class AlphaPacking : public ::testing::TestWithParam<PackingCase> {};

// The packing is chosen from the description, compared without regard to letter case. It shows in
// three places that must agree: the player's flag, the alpha of the picture, and the material of
// the plane.
TEST_P(AlphaPacking, followsTheContentType) {
  const PackingCase& c = GetParam();
  VideoScene s;
  // The clip is packed in every case, also where no packing is expected, which proves that the
  // content type decides and not the file.
  s.cache("alpha.mp4", ClipSpec{.alphaPacked = true});
  s.description().ContentType = c.contentType;
  s.video->getVideo("https://cdn.example.org/alpha.mp4");
  s.driver.runFrames(2);
  EXPECT_EQ(s.external().isAlphaPacked(), c.packed);
  ASSERT_TRUE(s.planeImage->picture);
  EXPECT_EQ(s.planeImage->picture->hasAlpha(), c.packed);
  EXPECT_EQ(s.planeImage->material, c.packed ? ImageMaterial::Transparent : ImageMaterial::Default);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlphaPacking,
                         ::testing::Values(PackingCase{"videoalpha", "videoalpha", true},
                                           PackingCase{"anyLetterCase", "VideoAlpha", true},
                                           PackingCase{"video", "video", false},
                                           PackingCase{"none", "", false}),
                         caseName);

TEST(VideoDispatch, aDescriptionSetsTheLoopFlagAndPlaysItsVideo) {
  VideoScene s;
  s.cache("clip.mp4");
  // The clip is cached and has no audio, so parsing, opening and setting the loop flag all happen
  // within this one call.
  s.dispatch->parseMetadata(R"({"ContentType": "video", "video": {"url": "https://cdn.example.org/clip.mp4",
      "Loop": true, "scale": 0.5, "position": {"x": 0.1, "y": 0, "z": -0.05}}})");
  EXPECT_TRUE(s.external().isLooping());
  EXPECT_TRUE(s.video->Loaded);
  s.driver.runFor(2.5);
  EXPECT_TRUE(s.external().isPlaying());
  // Still playing after 2.5 seconds, yet showing a frame as early as 4: the clip has passed its
  // end and started over.
  EXPECT_EQ(frameNumberOf(*s.planeImage->picture), 4);

  // A later description replaces the loop flag even for the same address and without an unload in
  // between, so looping does not stick to the player.
  s.dispatch->parseMetadata(R"({"video": {"url": "https://cdn.example.org/clip.mp4", "Loop": false}})");
  EXPECT_FALSE(s.external().isLooping());
}

TEST(VideoDispatch, unloadingPausesThePlayerAndHidesAndResetsThePlane) {
  VideoScene s;
  s.cache("clip.mp4");
  s.description().video.scale = 0.5f;
  s.description().video.lookAt = true;
  // Placed off the axis so that looking at it needs a visible turn; otherwise the reset checked
  // further down would prove nothing.
  s.eye->transform().setPosition({3, 0, 3});
  s.video->getVideo("https://cdn.example.org/clip.mp4");
  s.driver.runFrames(5);
  ASSERT_TRUE(s.external().isPlaying());
  // Checked before unloading, to be sure there is a rotation to take back.
  ASSERT_NE(s.turn->transform().localEulerAngles(), Vec3(0, 0, 0));

  s.video->unloadVideo();
  EXPECT_FALSE(s.external().isPlaying());
  EXPECT_EQ(s.external().source(), s.cachePath("clip.mp4"));  // kept open, paused
  EXPECT_EQ(s.plane->transform().localScale(), Vec3(1, 1, 1));
  EXPECT_FALSE(s.plane->activeSelf());
  EXPECT_FALSE(s.video->Loaded);
  EXPECT_EQ(s.turn->transform().localEulerAngles(), Vec3(0, 0, 0));
  // The description still asks for look-at, so these frames show that the turning stops because
  // Loaded is false and does not undo the reset.
  s.driver.runFrames(5);
  EXPECT_EQ(s.turn->transform().localEulerAngles(), Vec3(0, 0, 0));
}

struct PlacementCase {
  const char* name;
  ContentMetadata::VideoPosition position;
  float scale;
  // Degrees about the plane's own x axis, as the test reads it back.
  float orientation;
  Vec3 localPosition;
  Vec3 localScale;
  std::string line;
  friend std::ostream& operator<<(std::ostream& os, const PlacementCase& c) { return os << c.name; }
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, putsThePlaneAtTwoThousandTimesItsPosition) {
  const PlacementCase& c = GetParam();
  VideoScene s;
  // Unloading first puts the scale at 1. That gives the case with scale 0 a known value to keep.
  s.video->unloadVideo();
  ContentMetadata::Video& v = s.description().video;
  v.position = c.position;
  v.scale = c.scale;
  v.orientation = c.orientation;
  s.video->AdjustVideoPlacement();
  const Transform& t = s.plane->transform();
  // A tolerance is needed because values such as 0.1f have no exact binary form, so 2000 times
  // them need not be exactly 200.
  EXPECT_NEAR(glm::length(t.localPosition() - c.localPosition), 0, 1e-3);
  EXPECT_EQ(t.localScale(), c.localScale);
  EXPECT_NEAR(t.localEulerAngles().x, c.orientation, 1e-3);
  EXPECT_TRUE(s.log().contains(c.line)) << c.line;
}

// In the first case 0.1 and -0.05 become 200 and -100. In the second, a scale of 0 is logged and
// not applied, so the plane stays at 1, while its position is still set: 0.2 becomes 400.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(PlacementCase{"positionAndScale", {0.1f, 0, -0.05f}, 0.5f, 30, {200, 0, -100}, {0.5f, 0.5f, 0.5f},
                                    "Scale for Video: 0.5"},
                      PlacementCase{"zeroScaleAfterAnUnloadKeepsOne", {0, 0.2f, 0}, 0, 0, {0, 400, 0}, {1, 1, 1},
                                    "Issue with the Scale size: 0"}),
    caseName);

struct AlphaScaleCase {
  const char* name;
  // Compared exactly, unlike the content type: the lower-case "videoalpha" in the table changes
  // nothing.
  std::string material;
  float scale;
  std::optional<ClipSpec> builtInClip;  // prepared in the built-in player; none: nothing prepared
  std::optional<Vec3> planeScale;       // none: left as it was
  friend std::ostream& operator<<(std::ostream& os, const AlphaScaleCase& c) { return os << c.name; }
};

class AlphaScale : public ::testing::TestWithParam<AlphaScaleCase> {};

TEST_P(AlphaScale, stretchesAlphaVideosThatAreNotSquare) {
  const AlphaScaleCase& c = GetParam();
  VideoScene s;
  if (c.builtInClip) {
    // Written outside the data folder, so it does not take part in the cache.
    const std::string clip = (s.platform.folder / "built-in.mp4").string();
    writeClip(clip, *c.builtInClip);
    ASSERT_TRUE(s.builtIn().open(clip));
    // Gives the player a frame to prepare the clip, since the size of an unprepared one is not
    // known.
    s.driver.runFrames(1);
  }
  s.description().video.scale = c.scale;
  s.description().video.material = c.material;
  // A value that no case expects as its result, so a plane that was merely left alone can be told
  // from one that was rescaled.
  s.plane->transform().setLocalScale({0.25f, 0.25f, 0.25f});
  s.video->AdjustVideoPlacement();
  // Taken after the ordinary placement, which ignores a scale of 0. In that case the plane is
  // still at 0.25 here, and only the recheck flattens it to 0.
  const Vec3 placed = s.plane->transform().localScale();
  // Clears what placement wrote, so the log checks below see the recheck alone.
  s.platform.capture.clear();

  s.video->RecheckAlphaVideoScale();
  EXPECT_EQ(s.plane->transform().localScale(), c.planeScale.value_or(placed));
  EXPECT_EQ(s.log().mentions("Calculate Result: 2"), c.planeScale.has_value());
  if (c.planeScale) {
    EXPECT_TRUE(s.log().mentions("Rescaled Video: "));
  }
}

// Only the height is stretched. At scale 0.5 the 1920 by 1080 frame gets 0.5 times 2, which is 1,
// in y, while x and z stay at 0.5. A square frame, or none at all, uses the factor 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlphaScale,
    ::testing::Values(
        AlphaScaleCase{"wideFrameDoublesTheHeight", "VideoAlpha", 0.5f, ClipSpec{.width = 1920, .height = 1080, .frames = 2},
                       Vec3(0.5f, 1, 0.5f)},
        AlphaScaleCase{"squareFrameKeepsTheScale", "VideoAlpha", 0.5f, ClipSpec{.width = 48, .height = 48, .frames = 2},
                       Vec3(0.5f)},
        AlphaScaleCase{"nothingPreparedCountsAsSquare", "VideoAlpha", 0.5f, std::nullopt, Vec3(0.5f)},
        AlphaScaleCase{"zeroScaleFlattensThePlane", "VideoAlpha", 0, std::nullopt, Vec3(0)},
        AlphaScaleCase{"anotherMaterialChangesNothing", "videoalpha", 0.5f,
                       ClipSpec{.width = 1920, .height = 1080, .frames = 2}, std::nullopt}),
    caseName);

// Nothing is prepared, so the size is written as 0 by 0 and treated as square: "Rescale" is 1, and
// 0.5 times 1 leaves the scale as it was.
TEST(AlphaScale, writesTheFramesSizeAndTheScalesItWorksWith) {
  VideoScene s;
  s.description().video.scale = 0.5f;
  s.description().video.material = "VideoAlpha";
  s.video->AdjustVideoPlacement();
  s.video->RecheckAlphaVideoScale();
  EXPECT_TRUE(s.log().contains("Calculate Result: 2   Height: 0   Width: 0"));
  EXPECT_TRUE(s.log().contains("Set Video Scale: (0.5, 0.5, 0.5) *  Rescale: 1"));
  EXPECT_TRUE(s.log().contains("Rescaled Video: (0.5, 0.5, 0.5)"));
}

struct LookAtCase {
  const char* name;
  bool lookAt;
  bool loaded;
  bool turned;
  friend std::ostream& operator<<(std::ostream& os, const LookAtCase& c) { return os << c.name; }
};

class LookAt : public ::testing::TestWithParam<LookAtCase> {};

TEST_P(LookAt, turnsThePlaneAboutTheVerticalOnlyWhileOnAndLoaded) {
  const LookAtCase& c = GetParam();
  VideoScene s;
  s.description().video.lookAt = c.lookAt;
  // Set by hand, so the flag can be tested without opening a video.
  s.video->Loaded = c.loaded;
  // The height of 2 is there on purpose: a full look-at would tilt the plane towards it, while
  // this one may change only the yaw.
  s.eye->transform().setPosition({1, 2, 1});
  s.driver.runFrames(1);
  const Vec3 e = s.turn->transform().localEulerAngles();
  if (!c.turned) {
    // Compared exactly, because without both conditions the object must not be touched at all.
    EXPECT_EQ(e, Vec3(0, 0, 0));
    return;
  }
  // Facing (1, 2, 1) from the origin is a yaw of 45 degrees, reversed: 225.
  EXPECT_NEAR(e.x, 0, 1e-3);
  EXPECT_NEAR(e.z, 0, 1e-3);
  EXPECT_NEAR(e.y, 225, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Cases, LookAt,
                         ::testing::Values(LookAtCase{"onAndLoaded", true, true, true},
                                           LookAtCase{"off", false, true, false},
                                           LookAtCase{"notLoaded", true, false, false}),
                         caseName);

// --- the built-in player's controls

struct BuiltInScene : VideoScene {
  std::vector<std::string> events;
  BuiltInScene() {
    const std::string clip = (platform.folder / "intro.mp4").string();
    writeClip(clip, {});
    // Only names the clip; the player stays unprepared until VideoPlay, which is what the
    // preparing tests depend on.
    builtIn().setSource(clip);
    video->EventOnVideoFirstFrameReady.addListener([this] {
      events.push_back(std::string("first frame ready, ") + (builtIn().isPrepared() ? "prepared" : "unprepared"));
    });
    video->VideoPlaying.addListener(
        [this] { events.push_back(std::string("playing, ") + (builtIn().isPlaying() ? "playing" : "still")); });
  }
};

TEST(BuiltInPlayer, videoPlayPreparesThenRaisesFirstFrameReadyAndPlayingOnce) {
  BuiltInScene s;
  s.video->VideoPlay();
  EXPECT_TRUE(s.platform.device->runsInBackground);
  EXPECT_TRUE(s.log().contains("VideoPlay()"));
  EXPECT_TRUE(s.log().contains("Preparing Video"));
  // Preparing takes at least a frame, so the call itself may not raise anything yet.
  EXPECT_TRUE(s.events.empty());

  s.driver.runFrames(1);
  EXPECT_THAT(s.events, ElementsAre("first frame ready, prepared", "playing, playing"));
  EXPECT_TRUE(s.log().contains("Done Preparing Video"));
  EXPECT_TRUE(s.log().contains("Playing"));
  // The routine ends once both events are out; it does not stay alive for as long as the video
  // plays.
  EXPECT_FALSE(s.video->PlayRoutine.running());
  s.driver.runFrames(10);
  EXPECT_EQ(s.events.size(), 2u);
  // The picture has moved on to frame 2 while the list still holds two events, so playing frames
  // raises no further ones.
  EXPECT_EQ(frameNumberOf(*s.builtIn().currentFrame()), 2);
}

TEST(BuiltInPlayer, videoPlayOnAPreparedPlayerRunsToItsEndAtOnce) {
  BuiltInScene s;
  s.video->VideoPlay();
  s.driver.runFrames(1);
  // Drops the events of the first run, so the list below comes from the second call alone.
  s.events.clear();
  s.video->VideoPlay();
  // No frame has run since the call: with the player prepared, the routine has nothing to wait for
  // and finishes inside VideoPlay.
  EXPECT_THAT(s.events, ElementsAre("first frame ready, prepared", "playing, playing"));
  s.driver.runFrames(3);
  EXPECT_EQ(s.events.size(), 2u);
}

// Both calls come before any frame, so the second finds the first still preparing. Listeners must
// not hear the events twice.
TEST(BuiltInPlayer, aSecondVideoPlayWhilePreparingTellsPlayingOnceAndOnlyOnce) {
  BuiltInScene s;
  s.video->VideoPlay();
  s.video->VideoPlay();
  s.driver.runFrames(10);
  EXPECT_THAT(s.events, ElementsAre("first frame ready, prepared", "playing, playing"));
  EXPECT_FALSE(s.video->PlayRoutine.running());
}

TEST(BuiltInPlayer, withoutAPlayerNothingPlaysAndPauseDoesNothing) {
  BuiltInScene s;
  // The player is optional. VideoPlay reports its absence in the log, and VideoPause has to cope
  // with the null pointer.
  s.video->BuiltInPlayer = nullptr;
  s.video->VideoPlay();
  s.video->VideoPause();
  s.driver.runFrames(3);
  EXPECT_TRUE(s.log().contains("Video Player Not Assigned!"));
  EXPECT_TRUE(s.events.empty());
  EXPECT_FALSE(s.builtIn().isPrepared());
}

// The pause has to end the waiting routine and not just the player, or the routine would start
// playing once preparing was done.
TEST(BuiltInPlayer, pauseWhilePreparingEndsTheRoutineBeforeAnyEvent) {
  BuiltInScene s;
  s.video->VideoPlay();
  s.video->VideoPause();
  s.driver.runFrames(3);
  EXPECT_TRUE(s.events.empty());
  EXPECT_FALSE(s.builtIn().isPlaying());
  EXPECT_FALSE(s.video->PlayRoutine.running());
}

TEST(BuiltInPlayer, stopEndsEveryRoutineOfTheComponentAndStopsThePlayer) {
  BuiltInScene s;
  s.serve("/media/clip.mp4", ClipSpec{.frames = 100});
  s.server.sendSlowly("/media/clip.mp4", 500, 0.05);
  s.video->getVideo(s.server.url("/media/clip.mp4"));
  s.video->VideoPlay();
  s.driver.runFrames(3);
  // Makes sure the built-in player is running while the download is still going, so that the stop
  // has both to end.
  ASSERT_TRUE(s.builtIn().isPlaying());

  // The reach is wider than the built-in player: the routine started by getVideo ends too, so the
  // marker video is never opened and its request is released.
  s.video->VideoStop();
  // Runs all 200 frames, time in which a surviving routine would show itself by loading the video.
  s.driver.runUntil([] { return false; }, 200, 0.001);
  EXPECT_FALSE(s.builtIn().isPrepared());
  EXPECT_FALSE(s.builtIn().isPlaying());
  EXPECT_FALSE(s.video->Loaded);
  EXPECT_FALSE(s.log().mentions("LoadVideo: "));
  EXPECT_EQ(s.platform.http->activeCount(), 0u);
}

}  // namespace
}  // namespace qm::test
