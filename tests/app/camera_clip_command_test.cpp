// quillmark camera-clip: the clip a browser plays as its fake camera, read back frame by
// frame and shown to our own tracker.
#include "RunCli.h"
#include "app/demo/DemoContent.h"
#include "support/TempFolder.h"
#include "vision/ImageTracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include <sstream>

namespace qm::test {
namespace {

// Runs the camera-clip command and checks the two files it leaves, a Y4M clip and a JSON file
// beside it that describes the clip. readY4m splits the clip into header values and raw frames,
// and rgbOf turns one of those frames into the RGB picture the tracker takes. The first case
// compares the tracker's corners with those in the JSON, so clip and description must agree. The
// other cases cover repeatability and a path that cannot be written.
struct Y4m {
  int width = 0, height = 0;
  std::string rate;
  std::vector<std::string> frames;  // 4:2:0 planes, one string per frame
};

// Reads the clip as a Y4M reader would, failing the test where it breaks the format.
Y4m readY4m(const std::string& bytes) {
  Y4m clip;
  const std::size_t end = bytes.find('\n');
  EXPECT_NE(end, std::string::npos);
  std::istringstream header(bytes.substr(0, end));
  std::string tag;
  header >> tag;
  EXPECT_EQ(tag, "YUV4MPEG2");
  // Each header field after the signature is one letter followed by its value, so "W640" gives
  // width 640. Fields with other letters are passed over.
  while (header >> tag) {
    if (tag[0] == 'W') clip.width = std::stoi(tag.substr(1));
    if (tag[0] == 'H') clip.height = std::stoi(tag.substr(1));
    if (tag[0] == 'F') clip.rate = tag.substr(1);
  }
  // A 4:2:0 frame holds one full-size brightness plane and two colour planes of a quarter that
  // size: 640x480 gives 307200 * 3 / 2 = 460800 bytes.
  const std::size_t frameBytes = static_cast<std::size_t>(clip.width * clip.height * 3 / 2);
  for (std::size_t at = end + 1; at < bytes.size(); at += 6 + frameBytes) {
    EXPECT_EQ(bytes.compare(at, 6, "FRAME\n"), 0) << "at byte " << at;
    EXPECT_LE(at + 6 + frameBytes, bytes.size()) << "a frame cut short";
    // EXPECT_LE records the failure but does not stop the loop. Without this break, substr would
    // store a shortened frame and rgbOf would read past its end.
    if (at + 6 + frameBytes > bytes.size()) break;
    clip.frames.push_back(bytes.substr(at + 6, frameBytes));
  }
  return clip;
}

Picture rgbOf(const Y4m& clip, int frame) {
  // A copy, because the cv::Mat below wraps this buffer without owning it; the string must live
  // until cvtColor has run.
  std::string planes = clip.frames.at(static_cast<std::size_t>(frame));
  cv::Mat yuv(clip.height * 3 / 2, clip.width, CV_8UC1, planes.data());
  cv::Mat rgb;
  cv::cvtColor(yuv, rgb, cv::COLOR_YUV2RGB_I420);
  Picture p;
  p.width = clip.width;
  p.height = clip.height;
  p.channels = 3;
  // total() counts pixels, not bytes, hence the factor 3 for the channels.
  p.pixels.assign(rgb.data, rgb.data + rgb.total() * 3);
  return p;
}

TEST(CameraClipCommand, writesEveryDemoMarkerIntoAClipInWhichEachHeldMarkerIsFoundWhereTheJsonSays) {
  TempFolder folder;
  const auto [code, out] = runQuillmark({"camera-clip", "--out", (folder / "clip.y4m").string()});
  ASSERT_EQ(code, 0);
  EXPECT_THAT(out, testing::HasSubstr("640x480"));
  EXPECT_THAT(listTemporaries(folder.path()), testing::IsEmpty());

  const Y4m clip = readY4m(fileText(folder / "clip.y4m"));
  const nlohmann::json info = nlohmann::json::parse(fileText(folder / "clip.json"));
  ASSERT_EQ(clip.width, 640);
  ASSERT_EQ(clip.height, 480);
  EXPECT_EQ(clip.rate, std::to_string(info.at("framesPerSecond").get<int>()) + ":1");
  EXPECT_EQ(static_cast<int>(clip.frames.size()), info.at("frames").get<int>());
  // A few seconds: a browser loops it.
  const double seconds = static_cast<double>(clip.frames.size()) / info.at("framesPerSecond").get<int>();
  EXPECT_GT(seconds, 3);
  EXPECT_LT(seconds, 10);

  TempFolder work;
  const auto site = makeDemoSite("http://127.0.0.1", work.str());
  ASSERT_TRUE(site);
  // Looking up a name that was never held yields 0, so a clip without a Model or Picture hold
  // fails the minimum times below.
  std::map<std::string, double> heldSeconds;
  for (const nlohmann::json& hold : info.at("holds")) {
    const std::string name = hold.at("marker");
    SCOPED_TRACE(name);
    const auto marker = std::find_if(site->markers.begin(), site->markers.end(),
                                     [&](const DemoMarker& m) { return m.name == name; });
    ASSERT_NE(marker, site->markers.end());
    const int first = hold.at("first"), last = hold.at("last");
    // Both ends are inclusive: first 10 and last 39 are 30 frames. The 1.0 also keeps the division
    // from being an integer one.
    heldSeconds[name] = (last - first + 1.0) / info.at("framesPerSecond").get<int>();

    // A new tracker with a single target for each hold, so at(0) below can only be this marker's
    // report.
    ImageTracker tracker;
    ASSERT_TRUE(tracker.addTarget(marker->poster, 1, name));
    const TargetReport* report = nullptr;
    // Gives the tracker up to six frames to lock on, fewer when the hold is shorter; the report of
    // the last one is judged.
    for (int f = first; f <= std::min(last, first + 5); ++f)
      report = &tracker.processFrame(rgbOf(clip, f), CameraIntrinsics::fromFieldOfView(640, 480, 60)).at(0);
    ASSERT_EQ(report->status, TrackingStatus::Tracked);
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(report->pose->corners[c].x, hold.at("corners")[c][0].get<float>(), 3) << "corner " << c;
      EXPECT_NEAR(report->pose->corners[c].y, hold.at("corners")[c][1].get<float>(), 3) << "corner " << c;
    }
  }
  // The model's link button must stay on show long enough to be tapped.
  EXPECT_GE(heldSeconds["Model"], 2.0);
  EXPECT_GE(heldSeconds["Picture"], 1.0);
}

TEST(CameraClipCommand, writesTheSameBytesAtEveryRun) {
  TempFolder folder;
  ASSERT_EQ(runQuillmark({"camera-clip", "--out", (folder / "a.y4m").string()}).code, 0);
  ASSERT_EQ(runQuillmark({"camera-clip", "--out", (folder / "b.y4m").string()}).code, 0);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both clips in full on a failure.
  EXPECT_TRUE(fileText(folder / "a.y4m") == fileText(folder / "b.y4m"));
  EXPECT_EQ(fileText(folder / "a.json"), fileText(folder / "b.json"));
}

TEST(CameraClipCommand, saysWhatCouldNotBeWrittenAndLeavesNoClip) {
  TempFolder folder;
  const std::string out = (folder / "missing" / "clip.y4m").string();
  testing::internal::CaptureStderr();
  const int code = runQuillmark({"camera-clip", "--out", out}).code;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_THAT(err, testing::HasSubstr(out));
  // The whole folder must be empty, so neither a JSON file nor a temporary may stay behind either.
  EXPECT_THAT(listFiles(folder.path()), testing::IsEmpty());
}

}  // namespace
}  // namespace qm::test
