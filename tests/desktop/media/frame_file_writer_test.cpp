// Composed frames written to files: an MP4 of the frames between start and finish, which
// exists under its name only once finished, and PNG screenshots of the last frame.
#include "engine/SceneObject.h"
#include "desktop/device/DesktopDevice.h"
#include "desktop/media/FrameFileWriter.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/media/FfmpegVideoEncoder.h"
#include "desktop/store/DesktopFiles.h"
#include "render/Compositor.h"
#include "support/FrameDriver.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <filesystem>

namespace qm::test {
namespace {

// Everything a test needs to record from a world: frames come from the driver, the compositor
// composes them and the writer hands them on. Members initialise in the order declared, so log,
// folder and driver come before what is built from them. Compositor and writer are pointers
// because they can only be made once the device has its screen size.
struct WriterRig {
  TempFolder folder;
  DebugLog log;
  LogCapture capture{log};
  FrameDriver driver;
  DesktopDevice device{log};
  DesktopFiles files{folder.str()};
  OpenCvPictures pictures;
  FfmpegVideoEncoder encoder{log};
  std::unique_ptr<Compositor> compositor;
  std::unique_ptr<FrameFileWriter> writer;

  explicit WriterRig(ScreenSize screen = {96, 64}) {
    // The size has to be set first: the compositor takes it from the device on the next line, and
    // it becomes the size of the frames.
    device.setScreenSize(screen);
    compositor = std::make_unique<Compositor>(driver.world(), screenSizeOf(device), log.writer());
    writer = std::make_unique<FrameFileWriter>(*compositor, encoder, files, pictures, log);
  }
  ~WriterRig() {
    // The writer was given the compositor by reference, so it goes first, while the world, log and
    // encoder still exist.
    writer.reset();
    compositor.reset();
  }
  std::string path(const std::string& name) const { return (folder / name).string(); }
};

struct Footage {
  int frames = 0;
  int width = 0, height = 0;
};

// Counts frames by decoding to the end rather than asking the container. A file that cannot be
// opened gives a Footage of zeros, because the first read already fails.
Footage readBack(const std::string& path) {
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  Footage f;
  cv::Mat frame;
  while (capture.read(frame)) {
    ++f.frames;
    f.width = frame.cols;
    f.height = frame.rows;
  }
  return f;
}

TEST(FrameFileWriter, recordsEveryFrameBetweenStartAndFinishUnderItsNameOnlyWhenDone) {
  WriterRig r;
  r.driver.runFrames(3);  // before the start: not recorded
  ASSERT_TRUE(r.writer->startVideo(r.path("demo.mp4"), 30));
  r.driver.runFrames(12);
  EXPECT_EQ(r.writer->framesWritten(), 12);
  // Twelve frames are already counted, yet the final name must not exist before finishVideo.
  EXPECT_FALSE(std::filesystem::exists(r.path("demo.mp4")));
  ASSERT_TRUE(r.writer->finishVideo());
  r.driver.runFrames(3);  // after the finish: not recorded
  // The whole folder is compared, so a leftover temporary file would fail here too.
  EXPECT_EQ(listFiles(r.folder.path()), std::vector<std::string>{"demo.mp4"});
  const Footage f = readBack(r.path("demo.mp4"));
  EXPECT_EQ(f.frames, 12);
  EXPECT_EQ(f.width, 96);
  EXPECT_EQ(f.height, 64);
}

TEST(FrameFileWriter, aVideoNeverFinishedLeavesNothingBehind) {
  WriterRig r;
  ASSERT_TRUE(r.writer->startVideo(r.path("demo.mp4"), 30));
  r.driver.runFrames(5);
  // Destroys the writer in the middle of a recording. Log and capture live on in the rig, so its
  // message can still be read.
  r.writer.reset();
  EXPECT_TRUE(listFiles(r.folder.path()).empty());
  EXPECT_TRUE(r.capture.mentions("was not finished"));
}

TEST(FrameFileWriter, aVideoWithoutFramesFailsAndLeavesNothing) {
  WriterRig r;
  ASSERT_TRUE(r.writer->startVideo(r.path("demo.mp4"), 30));
  // A second start is refused while the first recording is open, even under another name.
  EXPECT_FALSE(r.writer->startVideo(r.path("other.mp4"), 30));
  EXPECT_FALSE(r.writer->finishVideo());
  EXPECT_TRUE(r.capture.mentions("no frame was recorded"));
  EXPECT_TRUE(listFiles(r.folder.path()).empty());
  EXPECT_FALSE(r.writer->recording());
}

TEST(FrameFileWriter, aScreenshotIsThePngOfTheLastFrame) {
  WriterRig r;
  EXPECT_FALSE(r.writer->saveScreenshot(r.path("early.png")));
  EXPECT_TRUE(r.capture.mentions("no frame has been composed yet"));
  r.driver.runFrames(2);
  ASSERT_TRUE(r.writer->saveScreenshot(r.path("shot.png")));
  auto bytes = r.files.readAll(r.path("shot.png"));
  ASSERT_TRUE(bytes);
  auto decoded = r.pictures.decode(*bytes);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 96);
  // PNG is lossless, so the decoded pixels must equal the composed frame exactly.
  EXPECT_EQ(decoded->pixels, r.compositor->finishedFrame()->pixels);
  EXPECT_EQ(listFiles(r.folder.path()), std::vector<std::string>{"shot.png"});
}

}  // namespace
}  // namespace qm::test
