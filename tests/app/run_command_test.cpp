// quillmark run, headless: the viewer on a sheet, through a video file, into an MP4; and the
// terminal progress it shows.
#include "app/TerminalProgress.h"
#include "RunCli.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qm::test {
namespace {

// A short clip, as a camera would deliver it.
std::string writeCameraClip(const std::filesystem::path& path, int frames) {
  writeClip(path, ClipSpec{320, 240, frames, 30, false});
  return path.string();
}

TEST(RunCommand, headlessWritesOneComposedFramePerCameraFrameAndEndsWithTheVideo) {
  TempFolder folder;
  LoopbackServer server;
  server.setFile("/spreadsheets/d/key/gviz/tq", "\"Number\",\"ImageTargetName\"\n", "text/csv");
  const std::string clip = writeCameraClip(folder.path() / "camera.mp4", 24);
  const std::string out = (folder.path() / "out.mp4").string();
  std::string host = server.url("");
  if (!host.empty() && host.back() == '/') host.pop_back();
  const CliRun r = runQuillmark({"run", "--sheet-key", "key", "--sheet-host", host, "--camera", clip, "--data-dir",
                                 (folder.path() / "data").string(), "--headless", "--out", out, "--width", "320",
                                 "--height", "180"});
  ASSERT_EQ(r.code, 0);
  cv::VideoCapture written(out);
  ASSERT_TRUE(written.isOpened());
  EXPECT_EQ(static_cast<int>(written.get(cv::CAP_PROP_FRAME_WIDTH)), 320);
  EXPECT_EQ(static_cast<int>(written.get(cv::CAP_PROP_FRAME_HEIGHT)), 180);
  // Every camera frame, after the few frames before tracking starts (the loading scene,
  // then a fifth of a second on the clip's own clock).
  const int frames = static_cast<int>(written.get(cv::CAP_PROP_FRAME_COUNT));
  EXPECT_GE(frames, 24);
  EXPECT_LE(frames, 24 + 15);
}

TEST(RunCommand, refusesWhatItCannotRun) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"run", "--sheet-key", "k", "--headless"}},                       // no file to write
      {{"run", "--sheet-key", "k", "--platform", "amiga", "--headless", "--out", "x.mp4"}},
      {{"run", "--headless", "--out", "x.mp4"}},                          // no sheet
      {{"run", "--sheet-key", "k", "--camera", (folder.path() / "none.mp4").string(), "--headless", "--out",
        (folder.path() / "x.mp4").string()}},  // a camera that cannot be opened
  };
  for (const Case& c : cases) {
    const CliRun r = runQuillmark(c.args);
    EXPECT_NE(r.code, 0) << c.args.back();
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "x.mp4"));
}

// --- the terminal progress

std::string progressOf(bool terminal, const std::vector<std::pair<std::string, float>>& steps) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  {
    TerminalProgress p(out, terminal);
    for (const auto& [stage, progress] : steps) p.show(stage, progress);
    p.finish();
  }
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(TerminalProgress, writesPlainLinesAtEachQuarterOffATerminal) {
  const std::string text = progressOf(false, {{"Preparing markers", 0}, {"Preparing markers", 0.1f},
                                              {"Preparing markers", 0.3f}, {"Preparing markers", 0.31f},
                                              {"Preparing markers", 1}, {"", 0}, {"Downloading content", 0.5f}});
  EXPECT_EQ(text,
            "Preparing markers...\nPreparing markers: 25%\nPreparing markers: 100%\nPreparing markers: done\n"
            "Downloading content...\nDownloading content: 50%\nDownloading content: done\n");
}

TEST(TerminalProgress, redrawsOneBarInPlaceOnATerminal) {
  const std::string text = progressOf(true, {{"Fetching the marker table", 0}, {"Fetching the marker table", 0.5f}});
  EXPECT_NE(text.find("\r\033[K"), std::string::npos);
  EXPECT_NE(text.find("[###############---------------]  50%"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - std::string("Fetching the marker table: done\n").size()),
            "Fetching the marker table: done\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace
}  // namespace qm::test
