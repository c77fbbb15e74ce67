// The record button's timing on the manual clock, and a real screen recording.
#include "capture/CameraARRecorder.h"
#include "capture/CaptureScene.h"
#include "capture/GalleryManager.h"
#include "capture/RecordButtonCustomized.h"
#include "capture/SocialSharing.h"
#include "engine/Scene.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

struct RecordButton : ::testing::Test {
  FrameDriver driver{0.02};
  TestPlatform platform;
  World& world = driver.world();
  SceneObject& object = world.createObject("RecordButton");
  Image& buttonImage = object.addComponent<Image>();
  RecordButtonCustomized& record = object.addComponent<RecordButtonCustomized>();
  Image& countdownImage = world.createObject("Countdown").addComponent<Image>();
  std::vector<double> starts, stops;  // frame times at which the events came

  RecordButton() {
    platform.attach(world);
    record.countdown = &countdownImage;
    record.StartRec.addListener([this] { starts.push_back(world.time().time); });
    record.StopRec.addListener([this] { stops.push_back(world.time().time); });
    driver.runFrames(1);
  }
  bool atRest() const { return buttonImage.fillAmount() == 1 && countdownImage.fillAmount() == 0; }
};

TEST_F(RecordButton, takesItsOwnImageAndStartsAtRest) {
  EXPECT_EQ(record.button, &buttonImage);
  EXPECT_TRUE(atRest());
  EXPECT_FALSE(record.RecordingStatus);
}

TEST_F(RecordButton, aSecondPressWithinTheFirstFifthOfASecondStopsBeforeTheFillsMove) {
  record.StartStopVideoRecording();
  EXPECT_EQ(starts.size(), 1u);  // at the press, not after the wait
  driver.runFrames(5);
  record.StartStopVideoRecording();
  driver.runFrames(30);
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(stops.size(), 1u);
  EXPECT_TRUE(atRest());
  EXPECT_FALSE(record.RecordingStatus);
  EXPECT_TRUE(platform.capture.contains("<color=blue>StartRecording (RecordButton)</color>"));
  EXPECT_TRUE(platform.capture.contains("<color=red>StopRecording (ReplayCam)</color>"));
  EXPECT_TRUE(platform.capture.contains("RECORDING (Countdown)"));
}

TEST_F(RecordButton, fillsTheCountdownAsTheTimePassesAndAHandStopRaisesStopRecOnce) {
  const double pressed = world.time().time;
  record.StartStopVideoRecording();
  driver.runFor(30.2);
  EXPECT_NEAR(countdownImage.fillAmount(), 0.5, 0.01);
  EXPECT_NEAR(buttonImage.fillAmount(), 0.5, 0.01);
  record.StartStopVideoRecording();
  EXPECT_EQ(stops, std::vector<double>{world.time().time});
  EXPECT_FALSE(atRest());  // the fills go back on the next frame
  driver.runFrames(1);
  EXPECT_TRUE(atRest());
  driver.runFor(40);
  EXPECT_EQ(stops.size(), 1u);
  EXPECT_GT(stops[0], pressed);
}

TEST_F(RecordButton, aRecordingLeftAloneStopsByItselfJustAfterSixtyPointTwoSeconds) {
  const double pressed = world.time().time;
  bool sawFull = false;
  ListenerId watch = world.frameStarted.addListener([&] {
    if (stops.empty() && countdownImage.fillAmount() == 1 && buttonImage.fillAmount() == 0) sawFull = true;
  });
  record.StartStopVideoRecording();
  driver.runFor(70);
  world.frameStarted.removeListener(watch);
  ASSERT_EQ(stops.size(), 1u);
  // 0.2 s of waiting, 60 s counted from the first frame after it, and one frame more.
  EXPECT_GT(stops[0] - pressed, 60.2);
  EXPECT_LE(stops[0] - pressed, 60.2 + 3 * driver.frameSeconds());
  EXPECT_TRUE(sawFull);
  EXPECT_TRUE(atRest());
  EXPECT_FALSE(record.RecordingStatus);
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(RecordButton, aShorterMaximumStopsSooner) {
  record.maxDuration = 2;
  const double pressed = world.time().time;
  record.StartStopVideoRecording();
  driver.runFor(5);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NEAR(stops[0] - pressed, 2.2, 3 * driver.frameSeconds());
}

TEST(CameraARRecorderReplay, raisesOnVideoRecordedWithExactlyThePathGiven) {
  CaptureScene s;
  auto& recorder = s.world.createObject("Recorder").addComponent<CameraARRecorder>();
  std::vector<std::string> heard;
  recorder.onVideoRecorded.addListener([&](std::string path) { heard.push_back(path); });
  recorder.OnReplay("/some where/clip 1.mp4");
  EXPECT_EQ(heard, std::vector<std::string>{"/some where/clip 1.mp4"});
}

// The chain a scene binds: the record button's start and stop to the recorder, the
// recorder's finished file to the gallery and the share button.
struct Recording : ::testing::Test {
  CaptureScene s;
  SceneObject& background = s.panel("Background", {0, 0}, {320, 180}, {0.2f, 0.4f, 0.8f, 1});
  SceneObject& mover = s.panel("Mover", {0, 60}, {40, 40}, {1, 1, 0, 1});
  SceneObject& shareObject = s.panel("ShareButton", {280, 0}, {40, 40}, {1, 1, 1, 1});
  SceneObject& ui = s.world.createObject("Recording");
  RecordButtonCustomized& record = s.panel("Record", {140, 0}, {40, 40}, {1, 0, 0, 1}).addComponent<RecordButtonCustomized>();
  CameraARRecorder& recorder = ui.addComponent<CameraARRecorder>();
  GalleryManager& gallery = ui.addComponent<GalleryManager>();
  SocialSharing& sharing = ui.addComponent<SocialSharing>();
  ShareButton& share = ui.addComponent<ShareButton>();
  std::vector<std::string> recorded;

  Recording() {
    shareObject.setActive(false);
    share.button = &shareObject;
    share.SocialSharing = &sharing;
    record.StartRec.addListener([this] { recorder.StartRecording(); });
    record.StopRec.addListener([this] { recorder.StopRecording(); });
    recorder.onVideoRecorded.addListener([this](std::string path) {
      recorded.push_back(path);
      gallery.SaveVideoToGallery(path);
      share.ShowButton(path);
    });
    // Something moves, so that frames differ.
    s.world.frameStarted.addListener([this] {
      mover.getComponent<RectTransform>()->anchoredPosition.x = std::fmod(float(s.world.time().time) * 100, 280);
    });
    s.driver.runFrames(1);
  }
};

TEST_F(Recording, aRecordingOfTwoSecondsIsAnMp4OfTheComposedFramesSavedIntoTheAlbumAndOffered) {
  EXPECT_EQ(recorder.videoWidth, 200);
  EXPECT_EQ(recorder.videoHeight, 112.5f);
  record.StartStopVideoRecording();
  // Pressed between frames: the first frame recorded is the next one composed.
  const double first = s.world.time().time + s.driver.frameSeconds();
  s.driver.runFor(2);
  const double last = s.world.time().time;
  record.StartStopVideoRecording();
  ASSERT_EQ(recorded.size(), 1u);
  const std::string path = recorded[0];
  EXPECT_EQ(fs::path(path).parent_path().string(), s.platform.dataFolder);
  EXPECT_EQ(fs::path(path).extension(), ".mp4");
  EXPECT_TRUE(shareObject.activeSelf());
  EXPECT_EQ(sharing.SetSharingPath, path);
  // Nothing but the finished video (and the preference store) in the data folder.
  for (const std::string& f : listFiles(s.platform.dataFolder))
    EXPECT_TRUE(f == fs::path(path).filename().string() || f.rfind(SqlitePreferenceStore::kFileName, 0) == 0) << f;

  cv::VideoCapture video(path, cv::CAP_FFMPEG);
  ASSERT_TRUE(video.isOpened());
  int frames = 0;
  cv::Mat frame, firstFrame;
  while (video.read(frame)) {
    if (frames == 0) firstFrame = frame.clone();
    EXPECT_EQ(frame.cols, 200);
    EXPECT_EQ(frame.rows, 112);
    ++frames;
  }
  const int expected = static_cast<int>(std::floor((last - first) * recorder.framesPerSecond + 1e-6)) + 1;
  EXPECT_EQ(frames, expected);
  // The background of the scene, in BGR: 0.8 blue, 0.4 green, 0.2 red.
  const cv::Vec3b corner = firstFrame.at<cv::Vec3b>(100, 190);
  EXPECT_NEAR(corner[0], 204, 16);
  EXPECT_NEAR(corner[1], 102, 16);
  EXPECT_NEAR(corner[2], 51, 16);

  s.driver.runFrames(2);
  EXPECT_EQ(readBytes(s.album("QuillmarkARVideo.mp4")), readBytes(path));
}

TEST_F(Recording, aStopWithoutARecordingAndAStartWithoutAScreenOnlyWriteDebugLines) {
  recorder.StopRecording();
  EXPECT_TRUE(s.log().contains("No recording is running to stop"));
  s.platform.bundle->screen = nullptr;
  recorder.StartRecording();
  EXPECT_FALSE(recorder.recording());
  EXPECT_TRUE(s.log().mentions("Cannot record the screen"));
  EXPECT_TRUE(recorded.empty());
}

// The recordings in the data folder, and whether each holds frames a player can read.
std::map<std::string, int> recordingsIn(const std::string& folder) {
  std::map<std::string, int> out;
  for (const std::string& f : listFiles(folder)) {
    if (f.find(".mp4") == std::string::npos) continue;
    cv::VideoCapture video(folder + "/" + f, cv::CAP_FFMPEG);
    int frames = 0;
    for (cv::Mat frame; video.isOpened() && video.read(frame);) ++frames;
    out[f] = frames;
  }
  return out;
}

TEST_F(Recording, aRecorderGoneMidRecordingFinishesItsFileKeepsItAndSaysWhereItIs) {
  recorder.StartRecording();
  s.driver.runFrames(10);
  ASSERT_TRUE(recorder.recording());
  s.world.destroy(ui);
  s.driver.runFrames(3);
  const auto kept = recordingsIn(s.platform.dataFolder);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_GE(kept.begin()->second, 5);  // a fifth of a second at 30 frames a second
  EXPECT_TRUE(s.log().contains("The recording was finished as its scene ended; it is kept in the data folder: " +
                               s.platform.dataFolder + "/" + kept.begin()->first));
  // What the event would reach went with the recorder's object.
  EXPECT_TRUE(recorded.empty());
}

TEST_F(Recording, aRecorderRemovedWhileItsSceneGoesOnFinishesTheRecordingAndHandsItOn) {
  recorder.StartRecording();
  s.driver.runFrames(10);
  s.world.destroy(recorder);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_TRUE(shareObject.activeSelf());
  ASSERT_TRUE(s.runUntil([&] { return std::filesystem::exists(s.album("QuillmarkARVideo.mp4")); }));
  EXPECT_EQ(readBytes(s.album("QuillmarkARVideo.mp4")), readBytes(recorded[0]));
}

// A scene of its own that ends mid-recording: replaced by another scene, or gone with the
// world at quit.
struct SceneEnd {
  const char* name;
  std::function<void(std::unique_ptr<CaptureScene>&)> end;
};

class RecordingSceneEnds : public ::testing::TestWithParam<SceneEnd> {};

TEST_P(RecordingSceneEnds, keepsTheFinishedRecordingInTheDataFolder) {
  auto s = std::make_unique<CaptureScene>();
  const std::string folder = s->platform.dataFolder;
  s->world.registerScene("Recording", [](Scene& scene) {
    scene.createObject("Recorder").addComponent<CameraARRecorder>();
  });
  s->world.registerScene("Next", [](Scene&) {});
  s->world.loadScene("Recording");
  s->driver.runFrames(1);
  auto* recorder = s->world.find<CameraARRecorder>();
  ASSERT_NE(recorder, nullptr);
  recorder->StartRecording();
  s->driver.runFrames(10);
  ASSERT_TRUE(recorder->recording());

  // At quit the data folder goes with the test's platform, after the world: what was kept
  // is looked at when the recorder says where it is.
  const std::string said = "The recording was finished as its scene ended; it is kept in the data folder: ";
  std::string keptPath;
  std::map<std::string, int> keptThen;
  s->platform.log.addSink([&](std::string_view line) {
    if (line.rfind(said, 0) != 0) return;
    keptPath = line.substr(said.size());
    keptThen = recordingsIn(folder);
  });
  GetParam().end(s);

  ASSERT_EQ(keptThen.size(), 1u);
  EXPECT_EQ(keptPath, folder + "/" + keptThen.begin()->first);
  EXPECT_GE(keptThen.begin()->second, 5);  // a fifth of a second at 30 frames a second
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordingSceneEnds,
                         ::testing::Values(SceneEnd{"anotherSceneLoads",
                                                    [](std::unique_ptr<CaptureScene>& s) {
                                                      s->world.loadScene("Next");
                                                      s->driver.runFrames(2);
                                                    }},
                                           SceneEnd{"theAppQuits",
                                                    [](std::unique_ptr<CaptureScene>& s) {
                                                      // As the viewer quits: the screen goes first.
                                                      s->platform.bundle->screen = nullptr;
                                                      s.reset();
                                                    }}),
                         caseName);

}  // namespace
}  // namespace qm::test
