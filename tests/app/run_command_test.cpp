// quillmark run, headless: the viewer on a sheet, through a video file, into an MP4; and the
// terminal progress it shows.
#include "RunCli.h"
#include "app/cli/RunCommand.h"
#include "app/cli/TerminalProgress.h"
#include "desktop/media/OpenCvPictures.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"
#include "support/VideoClips.h"
#include "vision/synthetic/SyntheticCamera.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qm::test {
namespace {

// A short clip, as a camera would deliver it.
std::string writeCameraClip(const std::filesystem::path& path, int frames) {
  // At 30 frames a second, the 24 frames asked for below last 0.8 seconds.
  writeClip(path, ClipSpec{320, 240, frames, 30, false});
  return path.string();
}

TEST(RunCommand, headlessWritesOneComposedFramePerCameraFrameAndEndsWithTheVideo) {
  TempFolder folder;
  LoopbackServer server;
  // The sheet is a heading row without marker rows, so the run has a table to read but no marker
  // to find.
  server.setFile("/spreadsheets/d/key/gviz/tq", "\"Number\",\"ImageTargetName\"\n", "text/csv");
  const std::string clip = writeCameraClip(folder.path() / "camera.mp4", 24);
  const std::string out = (folder.path() / "out.mp4").string();
  std::string host = server.url("");
  // The host is passed on without a trailing slash. The empty check comes first because back() on
  // an empty string is undefined.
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
  // The lower bound is the clip's own 24 frames. The 15 allowed on top are half a second at 30
  // frames a second: the fifth of a second before tracking takes 6 of them, which leaves 9 for the
  // loading scene.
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
  // Only the last case names its output in this folder, so this checks that a camera that cannot
  // be opened leaves no output file behind.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "x.mp4"));
}

// --- a headless run as an editor previews a marker: a clip that shows it, a sheet whose row
// puts a flat magenta picture over it

constexpr int kClipFps = 25;
// At 25 frames a second this is 1.6 seconds, within which the marker has to be found and its
// picture shown for the last frame to hold any magenta.
constexpr int kClipFrames = 40;

// What the run wrote to the terminal (stderr), besides its outcome.
struct RunOutput {
  int code = 0;
  std::string terminal;
};

// Points descriptor 2 at a file for the length of one run, then reads the file back. Swapping the
// descriptor rather than the stream also catches text that is written to it without going through
// stdio.
RunOutput runCapturingTerminal(const std::vector<std::string>& args, const std::filesystem::path& folder) {
  const std::string path = (folder / "terminal.txt").string();
  // Text still buffered from before the run belongs on the real terminal, not in the file.
  std::fflush(stderr);
  // The duplicate keeps hold of the real terminal while descriptor 2 points at the file.
  const int saved = dup(2);
  // Mode "w" empties the file, so a second run in the same folder does not read the first one's
  // text again.
  std::FILE* file = std::fopen(path.c_str(), "w");
  dup2(fileno(file), 2);
  RunOutput out;
  out.code = runQuillmark(args).code;
  // Whatever is still buffered has to reach the file before descriptor 2 goes back to the
  // terminal.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(file);
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  out.terminal = text.str();
  return out;
}

// SetUp serves a marker picture, a magenta picture and a one-row sheet that joins the two, then
// films the same marker into a clip. gtest builds a new fixture for each test, so a table stored
// under the data folder lasts only as long as one test; runs within a test share it.
struct MarkerPreview : ::testing::Test {
  TempFolder folder;
  LoopbackServer server;
  std::string host;
  std::string clip;
  std::string out;

  void SetUp() override {
    OpenCvPictures pictures;
    // The same picture becomes the sheet's target and the thing filmed, which is what lets the
    // tracker match the two.
    const Picture marker = makeMarkerPicture(11);
    server.setFile("/m/poster.png", pictures.encodePng(marker).value(), "image/png");
    Picture magenta{64, 64, 3, std::vector<std::uint8_t>(64 * 64 * 3)};
    for (std::size_t i = 0; i < magenta.pixels.size(); i += 3) {
      magenta.pixels[i] = 255;
      magenta.pixels[i + 1] = 0;
      magenta.pixels[i + 2] = 255;
    }
    server.setFile("/m/magenta.png", pictures.encodePng(magenta).value(), "image/png");
    host = server.url("");
    // The paths appended below start with a slash of their own.
    if (host.back() == '/') host.pop_back();
    server.setFile("/spreadsheets/d/key/gviz/tq",
                   "Number,ImageTargetName,ImageTargetURL,ContentType,ImageURL,ImageScale,Version\n"
                   "1,Poster," + host + "/m/poster.png,image," + host + "/m/magenta.png,1.0,1\n",
                   "text/csv");
    clip = writeMarkerClip(marker);
    out = (folder.path() / "out.mp4").string();
  }

  // The marker held still in the middle of the view, at the clip's own rate.
  std::string writeMarkerClip(const Picture& marker) {
    SyntheticScript script;
    script.width = 640;
    script.height = 360;
    script.frameCount = kClipFrames;
    SyntheticMarker m;
    m.picture = marker;
    MarkerKeyframe k;
    // The last argument is the marker's height over its width. The cast keeps it a fraction: in
    // whole numbers, 300 / 400 would be 0.
    k.pose = placeMarker(Placement{0.3f, 10, 0, 0, {0.5f, 0.5f}}, CameraIntrinsics::fromFieldOfView(640, 360), 640,
                         360, 1, static_cast<float>(marker.height) / marker.width);
    m.keyframes.push_back(k);
    script.markers.push_back(m);
    SyntheticCamera camera(script);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // functions that return void.
    EXPECT_TRUE(camera.open());
    const std::string path = (folder.path() / "clip.mp4").string();
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('m', 'p', '4', 'v'), kClipFps, {640, 360});
    for (int f = 0; f < kClipFrames; ++f) {
      const Picture p = camera.render(f);
      // The Mat borrows p's pixels without copying them, so p has to outlive it. The const_cast is
      // there because the constructor takes a plain pointer; cvtColor only reads rgb and writes to
      // bgr.
      cv::Mat rgb(p.height, p.width, p.channels == 4 ? CV_8UC4 : CV_8UC3, const_cast<std::uint8_t*>(p.pixels.data()));
      cv::Mat bgr;
      // OpenCV's writer expects BGR, while the rendered picture is RGB or RGBA; an alpha channel
      // is dropped on the way.
      cv::cvtColor(rgb, bgr, p.channels == 4 ? cv::COLOR_RGBA2BGR : cv::COLOR_RGB2BGR);
      writer.write(bgr);
    }
    // The writer closes the file as it goes out of scope, so the caller receives the path of a
    // finished clip.
    return path;
  }

  // The extra arguments go after the common ones. Every call names the same data folder and output
  // file, so a second run in one test finds the table the first one stored.
  std::vector<std::string> args(std::vector<std::string> extra = {}) const {
    std::vector<std::string> a{"run",      "--sheet-key", "key", "--sheet-host", host, "--camera", clip, "--data-dir",
                               (folder.path() / "data").string(), "--headless", "--out", out, "--width", "640",
                               "--height", "360"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  // The share of the last written frame's pixels that are the content's magenta.
  double magentaShareOfLastFrame() const {
    // Reads through to the end instead of seeking, and clones each frame because read() may reuse
    // the buffer behind it.
    cv::VideoCapture written(out);
    cv::Mat frame, last;
    while (written.read(frame)) last = frame.clone();
    // An output that cannot be opened, or that holds no frame, counts as no magenta; this also
    // avoids dividing by zero.
    if (last.empty()) return 0;
    int magenta = 0;
    for (int y = 0; y < last.rows; ++y)
      for (int x = 0; x < last.cols; ++x) {
        const cv::Vec3b p = last.at<cv::Vec3b>(y, x);  // BGR
        // Video compression shifts colours, so pure magenta (255, 0, 255) is matched loosely:
        // (240, 30, 245) counts, while white fails on its green.
        if (p[0] > 200 && p[2] > 200 && p[1] < 60) ++magenta;
      }
    return static_cast<double>(magenta) / (last.rows * last.cols);
  }
};

TEST_F(MarkerPreview, aHeadlessRunStartsPastTheTutorialAndStartAndShowsTheContent) {
  const RunOutput r = runCapturingTerminal(args(), folder.path());
  ASSERT_EQ(r.code, kRunOk) << r.terminal;
  // Of the 640 x 360 = 230400 pixels, more than 11520 have to be magenta.
  EXPECT_GT(magentaShareOfLastFrame(), 0.05) << r.terminal;
}

TEST_F(MarkerPreview, withIntroAHeadlessRunShowsTheFirstLaunchScreensInstead) {
  const RunOutput r = runCapturingTerminal(args({"--intro"}), folder.path());
  ASSERT_EQ(r.code, kRunOk) << r.terminal;
  // The tutorial covers everything, content included.
  EXPECT_LT(magentaShareOfLastFrame(), 0.001);
}

TEST_F(MarkerPreview, aVideoFileKeepsItsRateAndLengthInTheOutput) {
  // The 10 asked for differs from the clip's 25 on purpose: a run that obeyed it would fail the
  // rate check below.
  const RunOutput r = runCapturingTerminal(args({"--fps", "10"}), folder.path());
  ASSERT_EQ(r.code, kRunOk) << r.terminal;
  cv::VideoCapture written(out);
  ASSERT_TRUE(written.isOpened());
  EXPECT_DOUBLE_EQ(written.get(cv::CAP_PROP_FPS), kClipFps);
  EXPECT_NEAR(written.get(cv::CAP_PROP_FRAME_COUNT), kClipFrames, 1);
}

TEST_F(MarkerPreview, theTerminalTellsTheEditorsEventsInLinesOfTheirOwnAndSumsUp) {
  const RunOutput r = runCapturingTerminal(args(), folder.path());
  ASSERT_EQ(r.code, kRunOk);
  // The line breaks at both ends demand a line of its own, not text tacked onto a progress line.
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("\nMarker table fetched: 1 rows\n"));
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("\nFetching the marker table: done\n"));
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("\nTargets made: 1 for 1 rows\n"));
  EXPECT_THAT(r.terminal, ::testing::ContainsRegex("\n +[0-9.]+ s  found Poster \\(poster.png\\)\n"));
  EXPECT_THAT(r.terminal,
              ::testing::ContainsRegex("\n +[0-9.]+ s  Poster \\(poster.png\\) shows picture http://[^ ]+/m/magenta.png\n"));
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("\nQuillmark run summary\n"));
  // The space before the 1 rules out counts such as 11: the marker stays in view, so it is found
  // once.
  EXPECT_THAT(r.terminal, ::testing::ContainsRegex("found Poster \\(poster.png\\) +1 times"));
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("  video                " + out));
  // The debug log stays off the terminal without --verbose.
  EXPECT_THAT(r.terminal, ::testing::Not(::testing::HasSubstr("Start Marker Sheets Request")));
  EXPECT_THAT(r.terminal, ::testing::Not(::testing::HasSubstr("<color=")));
}

TEST_F(MarkerPreview, verboseAddsTheDebugLogWithItsColourTagsStrippedOffATerminal) {
  const RunOutput r = runCapturingTerminal(args({"--verbose"}), folder.path());
  ASSERT_EQ(r.code, kRunOk);
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("\nStart Marker Sheets Request\n"));
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("\nTracking starts in 0.2 seconds\n"));
  EXPECT_THAT(r.terminal, ::testing::Not(::testing::HasSubstr("<color=")));
}

TEST_F(MarkerPreview, aFailedFetchSaysSoAndWithoutAnyTableTheRunExitsWithThreeAfterWritingItsOutput) {
  // Takes the place of the sheet that SetUp served at this path. The data folder is still new, so
  // there is no stored table to fall back on.
  server.answerStatus("/spreadsheets/d/key/gviz/tq", 404);
  const RunOutput r = runCapturingTerminal(args(), folder.path());
  EXPECT_EQ(r.code, kRunNoTable);
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("\nFetching the marker table: failed\n"));
  EXPECT_THAT(r.terminal, ::testing::Not(::testing::HasSubstr("Fetching the marker table: done")));
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("there is no stored table either"));
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(MarkerPreview, aFailedFetchAfterAGoodOneUsesTheStoredTableAndSaysSo) {
  // This run succeeds in order to leave its table in the data folder, which the second run falls
  // back on.
  ASSERT_EQ(runCapturingTerminal(args(), folder.path()).code, kRunOk);
  server.answerStatus("/spreadsheets/d/key/gviz/tq", 500);
  const RunOutput r = runCapturingTerminal(args(), folder.path());
  EXPECT_EQ(r.code, kRunOk);
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("\nFetching the marker table: failed\n"));
  EXPECT_THAT(r.terminal, ::testing::HasSubstr("\nMarker table: the stored table was used instead: 1 rows\n"));
}

TEST(TerminalText, colourTagsBecomeTerminalColoursOnATerminalAndAreStrippedElsewhere) {
  // Holds a named colour, a bold tag, a hex colour and a lone "<b" that is no tag and has to
  // survive in both forms.
  const std::string line = "<color=red>Cannot make</color> <b>x</b> <color=#00ff80>ok</color> a<b";
  EXPECT_EQ(terminalText(line, false), "Cannot make x ok a<b");
  // In the hex colour, 00 ff 80 becomes 0;255;128. Code 39 returns to the default text colour, and
  // the closing 0 resets everything at the end of the line.
  EXPECT_EQ(terminalText(line, true),
            "\033[31mCannot make\033[39m \033[1mx\033[22;23m \033[38;2;0;255;128mok\033[39m a<b\033[0m");
}

TEST(TerminalProgress, aLineWhileABarIsDrawnGoesAboveTheBarAndTheBarIsDrawnAgain) {
  char* buffer = nullptr;
  std::size_t size = 0;
  // The stream allocates the buffer, and buffer and size are dependable only after a flush or
  // close. So the text is read after fclose, and the buffer is then freed by hand.
  std::FILE* out = open_memstream(&buffer, &size);
  {
    // The progress is given `out`, so its scope ends before the stream is closed.
    TerminalProgress p(out, true);
    p.show("Preparing markers", 0.5f);
    p.line("Targets made: 3");
    p.finish();
  }
  std::fclose(out);
  const std::string text(buffer, size);
  std::free(buffer);
  // "\r" goes back to the start of the line and "\033[K" clears it, so the line replaces the bar
  // and the bar is redrawn beneath. Half of the bar's 30 cells is 15 marks.
  EXPECT_EQ(text,
            "\r\033[KPreparing markers            [###############---------------]  50%"
            "\r\033[KTargets made: 3\n"
            "\r\033[KPreparing markers            [###############---------------]  50%"
            "\r\033[KPreparing markers: done\n");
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
  // Traced: 0 opens the stage, 0.1 is short of a quarter, 0.3 reports 25%, 0.31 is in the same
  // quarter, and 1 goes straight to 100%. The empty stage closes the first one. The next stage
  // starts at 0.5, so its opening line and 50% come together.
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
  // Redraws go back with "\r", so the closing line brings the only line break.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace
}  // namespace qm::test
