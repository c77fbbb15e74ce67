// quillmark track on stills rendered by the synthetic camera, against their true corners.
#include "RunCli.h"
#include "desktop/media/OpenCvPictures.h"
#include "support/TempFolder.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/videoio.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace qm::test {
namespace {

// Exercises the track command through runQuillmark, which gives back an exit code and the text the
// command printed. Each test builds its input in a TempFolder, then reads the output as one JSON
// object per line or checks the error text. ErrorCapture swaps the buffer of std::cerr, so it sees
// what this process writes through that stream. PipeFeeder feeds a named pipe from a thread of its
// own, because the command has to be reading while the bytes are written.
void writePng(const std::filesystem::path& path, const Picture& p) {
  std::ofstream(path, std::ios::binary) << OpenCvPictures().encodePng(p).value();
}

// Writes marker.png and frame0.png, a frame that shows the marker; returns the truth about it.
MarkerTruth writeMarkerAndFrame(const TempFolder& folder) {
  const Picture marker = makeMarkerPicture(3, 400, 300);
  writePng(folder / "marker.png", marker);

  SyntheticScript script;
  script.frameCount = 2;
  SyntheticMarker m;
  m.picture = marker;
  MarkerKeyframe k;
  // The closing 1.0 and 0.75 have the ratio of the 400 by 300 picture (300 / 400 = 0.75), so the
  // marker is not stretched.
  k.pose = placeMarker({0.3f, 20, 0, 10, {0.45f, 0.55f}}, CameraIntrinsics::fromFieldOfView(640, 480), 640, 480, 1.0f,
                       0.75f);
  m.keyframes = {k};
  script.markers.push_back(m);
  SyntheticCamera camera(script);
  EXPECT_TRUE(camera.open());
  std::vector<MarkerTruth> truth;
  // The truth comes from the same call that draws the frame, so the corners and the picture belong
  // together.
  writePng(folder / "frame0.png", camera.render(0, &truth));
  // at() throws when no marker was reported, where an index would read past the end of an empty
  // vector.
  return truth.at(0);
}

TEST(TrackCommand, printsEachFramesTargetsWithCornersNearTheTruth) {
  TempFolder folder;
  const MarkerTruth truth = writeMarkerAndFrame(folder);
  // A still without the marker must still get its own output line, with an empty target list.
  Picture empty = makeBackgroundPicture(5, 640, 480);
  writePng(folder / "frame1.png", empty);

  auto [code, out] = runQuillmark({"track", "--target", "poster=" + (folder / "marker.png").string(), "--image",
                                (folder / "frame0.png").string(), (folder / "frame1.png").string(), "--format",
                                "json"});
  ASSERT_EQ(code, 0);
  std::istringstream lines(out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  // parse throws on text that is not JSON, which fails the test, so a missing second line is
  // caught here too.
  const auto f0 = nlohmann::json::parse(first);
  const auto f1 = nlohmann::json::parse(second);
  EXPECT_EQ(f0["frame"], 0);
  ASSERT_EQ(f0["targets"].size(), 1u) << first;
  const auto& t = f0["targets"][0];
  EXPECT_EQ(t["name"], "poster");
  EXPECT_THAT(t["status"].get<std::string>(), ::testing::AnyOf("tracked", "limited"));
  // Corner c is compared with corner c, so the order counts as well: the right outline listed from
  // another starting corner would fail. Each coordinate may be off by 3 pixels.
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(t["corners"][c][0].get<double>(), truth.corners[c].x, 3.0) << "corner " << c;
    EXPECT_NEAR(t["corners"][c][1].get<double>(), truth.corners[c].y, 3.0) << "corner " << c;
  }
  EXPECT_GT(t["pose"]["translation"][2].get<double>(), 0.0);
  EXPECT_EQ(f1["frame"], 1);
  EXPECT_TRUE(f1["targets"].empty()) << second;
}

TEST(TrackCommand, twoTargetsMadeOfOnePictureAreBothTrackedUnderTheirOwnNames) {
  TempFolder folder;
  const MarkerTruth truth = writeMarkerAndFrame(folder);
  const std::string picture = (folder / "marker.png").string();
  auto [code, out] = runQuillmark({"track", "--target", "a=" + picture, "--target", "b=" + picture, "--image",
                                   (folder / "frame0.png").string(), "--format", "json"});
  ASSERT_EQ(code, 0);
  // Takes the first line alone. Without a line end, find gives npos and substr keeps the whole
  // text.
  const auto frame = nlohmann::json::parse(out.substr(0, out.find('\n')));
  ASSERT_EQ(frame["targets"].size(), 2u) << out;
  // The targets are expected in the order of the command line, whatever their shared picture.
  EXPECT_EQ(frame["targets"][0]["name"], "a");
  EXPECT_EQ(frame["targets"][1]["name"], "b");
  for (const auto& t : frame["targets"]) {
    EXPECT_EQ(t["status"], "tracked");
    EXPECT_NEAR(t["corners"][0][0].get<double>(), truth.corners[0].x, 3.0);
  }
}

// What the tool writes to its error stream while it runs.
struct ErrorCapture {
  std::ostringstream text;
  // rdbuf(new) hands back the previous buffer, so this one initializer both redirects the stream
  // and remembers where it went. text has to stay declared above old, because members are
  // initialised in that order.
  std::streambuf* old = std::cerr.rdbuf(text.rdbuf());
  // The destructor body runs before the members are destroyed, so std::cerr is off the buffer of
  // text by the time that buffer goes away.
  ~ErrorCapture() { std::cerr.rdbuf(old); }
};

// Each beside a still that reads well, so that only the target can be what fails.
TEST(TrackCommand, aTargetThatCannotBeReadExitsWithOneNamingItsFile) {
  TempFolder folder;
  writePng(folder / "frame.png", makeMarkerPicture(3, 400, 300));
  std::ofstream(folder / "notes.png") << "not a picture";
  const std::string still = (folder / "frame.png").string();
  // A missing file, a file that is no picture, and an argument without '='. For the unreadable
  // picture only the start of the message is fixed.
  for (const auto& [target, said] : std::vector<std::pair<std::string, std::string>>{
           {"x=" + (folder / "none.png").string(), "target x: cannot open " + (folder / "none.png").string()},
           {"n=" + (folder / "notes.png").string(), "target n: "},
           {"nameonly", "a target is NAME=PICTURE, not 'nameonly'"}}) {
    // A new capture for each round, so that one target's message cannot satisfy the check of the
    // next.
    ErrorCapture errors;
    auto [code, out] = runQuillmark({"track", "--target", target, "--image", still});
    EXPECT_EQ(code, 1) << target;
    EXPECT_THAT(errors.text.str(), ::testing::HasSubstr(said)) << target;
    EXPECT_TRUE(out.empty()) << target;
  }
}


TEST(TrackCommand, aStillWithoutEndIsReadNoFurtherThanAPictureMayBeAndEndsWithAClearError) {
  TempFolder folder;
  writePng(folder / "marker.png", makeMarkerPicture(3, 400, 300));
  ErrorCapture errors;
  // /dev/zero never reaches an end of file, so the command has to stop at its own size limit; a
  // read to the end would not return.
  auto [code, out] = runQuillmark({"track", "--target", "poster=" + (folder / "marker.png").string(), "--image", "/dev/zero"});
  EXPECT_EQ(code, 1);
  EXPECT_THAT(errors.text.str(), ::testing::HasSubstr("/dev/zero: larger than 64 MiB, the most a picture may be"));
  EXPECT_TRUE(out.empty());
}

// Writes bytes into a named pipe once a reader has opened it; gives up when told to stop,
// so that a tool that never opens the pipe cannot hold the test.
class PipeFeeder {
 public:
  PipeFeeder(const std::filesystem::path& fifo, std::string bytes)
      : thread_([this, fifo, bytes = std::move(bytes)] {
          int fd = -1;
          while (fd < 0 && !stop_) {
            // A blocking open would wait for a reader without looking at stop_, and the
            // destructor's join would then hang.
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails until a reader is there
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          // The descriptor is still negative only when stop_ ended the loop, so there is nothing
          // to write or close.
          if (fd < 0) return;
          ::fcntl(fd, F_SETFL, 0);
          // Clearing the flags made writes blocking again, so a full pipe makes the feeder wait
          // instead of fail. A write may take only a part: if 65536 of 100000 bytes go through,
          // the next round offers the remaining 34464.
          for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;  // the reader is gone
            at += static_cast<std::size_t>(n);
          }
          ::close(fd);
        }) {}
  ~PipeFeeder() {
    // Has to come before the join, or a thread that found no reader would keep trying and the join
    // would never return.
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_ so that it is initialised by the time the thread starts and reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(TrackCommand, readsAVideoThatStreamsThroughANamedPipe) {
  std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early must not end the test
  TempFolder folder;
  writePng(folder / "marker.png", makeMarkerPicture(3, 400, 300));
  // Motion JPEG in AVI: a container FFmpeg reads front to back, as a pipe must be read.
  const Picture frame = makeBackgroundPicture(5, 640, 480);
  const std::filesystem::path clip = folder / "clip.avi";
  {
    // The enclosing block ends the writer's life, which finishes the file before its bytes are
    // read below.
    cv::VideoWriter writer(clip.string(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                           cv::Size(frame.width, frame.height));
    ASSERT_TRUE(writer.isOpened());
    // The Mat borrows the frame's pixels without copying them, so frame has to outlive it. The
    // cast only satisfies the constructor, as the writer just reads them.
    const cv::Mat pixels(frame.height, frame.width, CV_8UC3, const_cast<std::uint8_t*>(frame.pixels.data()));
    for (int i = 0; i < 4; ++i) writer.write(pixels);
  }
  std::ifstream in(clip, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::filesystem::path fifo = folder / "camera.pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // Started before the command, because runQuillmark returns only when the command is done, and
  // the command needs the bytes to get there.
  PipeFeeder feeder(fifo, bytes);
  ErrorCapture errors;
  auto [code, out] = runQuillmark({"track", "--target", "poster=" + (folder / "marker.png").string(), "--video",
                                fifo.string(), "--format", "json"});
  ASSERT_EQ(code, 0) << errors.text.str();
  std::istringstream lines(out);
  std::vector<nlohmann::json> frames;
  for (std::string line; std::getline(lines, line);) frames.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(frames.size(), 4u) << out;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frames[static_cast<std::size_t>(i)]["frame"], i);
}

TEST(TrackCommand, aVideoThatIsNotThereOrIsAFolderIsRefusedWithTheReason) {
  TempFolder folder;
  writePng(folder / "marker.png", makeMarkerPicture(3, 400, 300));
  const std::string target = "poster=" + (folder / "marker.png").string();
  // One capture serves both runs, so the two reasons are looked for in the joined text.
  ErrorCapture errors;
  EXPECT_EQ(runQuillmark({"track", "--target", target, "--video", (folder / "none.avi").string()}).code, 1);
  EXPECT_EQ(runQuillmark({"track", "--target", target, "--video", folder.path().string()}).code, 1);
  EXPECT_THAT(errors.text.str(), ::testing::HasSubstr("none.avi': no such file"));
  EXPECT_THAT(errors.text.str(), ::testing::HasSubstr("': it is a folder"));
}

}  // namespace
}  // namespace qm::test
