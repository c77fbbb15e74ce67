/*
 * Renders the demo's markers through the synthetic camera into a Y4M clip, with a JSON file beside
 * it that says when and where the held markers stand. makeCameraClip lays the markers one after
 * another on a single frame timeline and records the corners of the held ones. writeCameraClip
 * renders that script frame by frame to disk, then writes the JSON. runCameraClip makes the
 * posters in a scratch folder, calls the two in that order and reports progress on stderr.
 */
#include "app/cli/CameraClipCommand.h"

#include "app/cli/TerminalProgress.h"
#include "services/store/TemporaryFiles.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

namespace qm {
namespace {

// Both sides must stay even, since the clip's 4:2:0 colour planes are half as wide and half as
// high.
constexpr int kWidth = 640, kHeight = 480;
// Frames a marker takes to come into view and to the place it is held, to leave it, and to
// pass through when it is not held; frames of empty view between two markers.
constexpr int kEnter = 6, kLeave = 4, kPass = 10, kGap = 2;

// Frames each marker is held still; the rest pass under motion only. The model row is the
// one with a link button, which a test taps while it is on show.
int holdFrames(const std::string& marker) {
  // Keyed by the demo marker's name; a name not listed here gets 0, which means it is not held.
  static const std::map<std::string, int> kHolds = {{"Picture", 18}, {"Model", 40}};
  const auto it = kHolds.find(marker);
  return it == kHolds.end() ? 0 : it->second;
}

// write() may take only part of the data, so the rest is offered again until none is left. An
// interrupted call is retried, and a call that takes nothing counts as failure, as the loop could
// otherwise run forever.
bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes what fill writes to the descriptor into a temporary beside path, and renames it
// into place only when all of it is there.
Status writeWhole(const std::string& path, const std::function<bool(int)>& fill) {
  const TemporaryFile made = openTemporaryBeside(path);
  if (made.fd < 0) return Error{"cannot make a file beside " + path + ": " + std::strerror(errno)};
  bool ok = fill(made.fd);
  // Saved at once because close() may change errno, and a failed fill should report its own
  // reason.
  const int writeErrno = errno;
  // close() stands first so that the descriptor is closed even after a failed fill. Its result
  // counts too, as some write errors only surface there.
  ok = ::close(made.fd) == 0 && ok;
  // The temporary lies beside the target, so the rename replaces it in one step and a reader sees
  // the old file or the whole new one.
  if (ok && std::rename(made.path.c_str(), path.c_str()) == 0) return Status::success();
  const std::string why = std::strerror(ok ? errno : writeErrno);
  ::unlink(made.path.c_str());
  return Error{"cannot write " + path + ": " + why};
}

// first and last are frame numbers, both inclusive.
nlohmann::json holdsJson(const CameraClip& clip) {
  nlohmann::json holds = nlohmann::json::array();
  for (const ClipHold& h : clip.holds) {
    nlohmann::json corners = nlohmann::json::array();
    for (const Vec2& c : h.corners) corners.push_back({c.x, c.y});
    holds.push_back({{"marker", h.marker}, {"first", h.first}, {"last", h.last}, {"corners", corners}});
  }
  return {{"width", clip.camera.width},
          {"height", clip.camera.height},
          {"framesPerSecond", clip.framesPerSecond},
          {"frames", clip.camera.frameCount},
          {"holds", holds}};
}

}  // namespace

CameraClip makeCameraClip(const DemoSite& site) {
  CameraClip clip;
  SyntheticScript& cam = clip.camera;
  cam.width = kWidth;
  cam.height = kHeight;
  cam.seed = 7;
  cam.intrinsics = CameraIntrinsics::fromFieldOfView(kWidth, kHeight, 60);
  cam.imaging = {{0, 0.6f, 2.0f, 1.0f, 0}};

  struct Hold {
    std::size_t marker;
    int first, last;
  };
  std::vector<Hold> holds;
  // The next marker's first visible frame. If the first marker is "Picture", it enters at 2, is
  // held from 8 to 25 and is gone at 30, so the next one enters at 32.
  int frame = kGap;
  for (std::size_t i = 0; i < site.markers.size(); ++i) {
    const DemoMarker& m = site.markers[i];
    // Height over width, divided as floats to keep the fraction: a poster 400 wide and 300 high
    // gives 0.75.
    const float aspect = static_cast<float>(m.poster.height) / static_cast<float>(m.poster.width);
    // Alternates the direction of the turn from marker to marker.
    const float turn = i % 2 ? -1.0f : 1.0f;
    const auto at = [&](int f, Placement p, bool visible = true) {
      MarkerKeyframe k;
      k.frame = f;
      k.pose = placeMarker(p, cam.intrinsics, kWidth, kHeight, 1, aspect);
      k.visible = visible;
      return k;
    };
    const Placement entering{0.10f, 35, 20, -8 * turn, {0.34f, 0.44f}};
    const Placement held{0.22f, 12, 40, 3 * turn, {0.5f, 0.5f}};
    const Placement leaving{0.12f, 30, 80, 10 * turn, {0.66f, 0.56f}};
    const int hold = holdFrames(m.name);
    SyntheticMarker marker;
    marker.picture = m.poster;
    // Hidden from frame 0 until its own entry, so that markers do not share the view.
    marker.keyframes.push_back(at(0, entering, false));
    marker.keyframes.push_back(at(frame, entering));
    int end;
    if (hold > 0) {
      const int first = frame + kEnter, last = first + hold - 1;
      // Two keys with the same pose, at the first and last held frame, keep the marker still
      // between them.
      marker.keyframes.push_back(at(first, held));
      marker.keyframes.push_back(at(last, held));
      end = last + 1 + kLeave;
      // Markers are added to the script in the site's order, one for each, so i also finds this
      // marker in the camera's truth list below.
      holds.push_back({i, first, last});
    } else {
      // A marker that is not held reaches the same place halfway through its pass: entering at 32,
      // it is there at 37 and gone at 42.
      marker.keyframes.push_back(at(frame + kPass / 2, held));
      end = frame + kPass;
    }
    // end is the first frame without the marker, so the leaving pose belongs to the frame before
    // it.
    marker.keyframes.push_back(at(end - 1, leaving));
    marker.keyframes.push_back(at(end, leaving, false));
    cam.markers.push_back(std::move(marker));
    frame = end + kGap;
  }
  cam.frameCount = frame;

  // Where each held marker stands, as the camera draws it.
  SyntheticCamera camera(cam);
  // If the camera does not open, the holds stay empty; writeCameraClip opens the same script again
  // and returns the error.
  if (camera.open().ok())
    for (const Hold& h : holds) {
      std::vector<MarkerTruth> truth;
      (void)camera.render(h.first, &truth);
      // The pose does not change during a hold, so the corners of its first frame serve for all of
      // it.
      clip.holds.push_back({site.markers[h.marker].name, h.first, h.last, truth[h.marker].corners});
    }
  return clip;
}

Status writeCameraClip(const CameraClip& clip, const std::string& path, const std::function<void(int, int)>& progress) {
  SyntheticCamera camera(clip.camera);
  if (Status opened = camera.open(); !opened) return opened;
  const int total = clip.camera.frameCount;
  Status written = writeWhole(path, [&](int fd) {
    // The size and the C420jpeg tag must agree with the frames written below, as a reader works
    // out each frame's length from them.
    const std::string header = "YUV4MPEG2 W" + std::to_string(clip.camera.width) + " H" +
                               std::to_string(clip.camera.height) + " F" + std::to_string(clip.framesPerSecond) +
                               ":1 Ip A1:1 C420jpeg\n";
    if (!writeAll(fd, header.data(), header.size())) return false;
    cv::Mat yuv;
    for (int i = 0; i < total; ++i) {
      Picture rgb = camera.render(i);
      // Wraps the picture's pixels without copying, so rgb has to live until the conversion is
      // done.
      cv::Mat frame(rgb.height, rgb.width, CV_8UC3, rgb.pixels.data());
      cv::cvtColor(frame, yuv, cv::COLOR_RGB2YUV_I420);
      static constexpr char kFrame[] = "FRAME\n";
      // The marker goes out without its terminating zero. At 640x480 the planes after it take
      // 307200 + 2 * 76800 = 460800 bytes.
      if (!writeAll(fd, kFrame, sizeof kFrame - 1) || !writeAll(fd, yuv.data, yuv.total() * yuv.elemSize()))
        return false;
      if (progress) progress(i + 1, total);
    }
    return true;
  });
  // The JSON is written only once the clip is in place, so a failed clip does not get a new
  // description.
  if (!written) return written;
  const std::string json = holdsJson(clip).dump(2) + "\n";
  // Only the extension changes: "out/clip.y4m" gives "out/clip.json".
  const std::string jsonPath = std::filesystem::path(path).replace_extension(".json").string();
  return writeWhole(jsonPath, [&](int fd) { return writeAll(fd, json.data(), json.size()); });
}

void addCameraClipCommand(CLI::App& app, CameraClipOptions& o) {
  CLI::App* clip = app.add_subcommand(
      "camera-clip", "Write the demo's markers before the synthetic camera as a Y4M clip, for a browser's fake camera");
  clip->add_option("--out", o.out, "The clip to write (FILE.y4m; FILE.json beside it says where the held markers stand)")
      ->required();
}

int runCameraClip(const CameraClipOptions& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The process number keeps runs at the same time out of each other's folder.
  const fs::path work = fs::temp_directory_path(ec) / ("quillmark-clip-" + std::to_string(::getpid()));
  fs::create_directories(work, ec);
  // The site's base address is never asked: the clip needs only the marker posters.
  auto site = makeDemoSite("http://127.0.0.1", work.string());
  // Removed before the result is looked at, so the failure path leaves no folder behind either.
  fs::remove_all(work, ec);
  if (!site) {
    std::fprintf(stderr, "camera-clip: cannot make the demo's markers: %s\n", site.error().c_str());
    return 1;
  }
  const CameraClip clip = makeCameraClip(*site);
  TerminalProgress progress(stderr, isTerminal(stderr));
  const Status written = writeCameraClip(clip, options.out, [&](int done, int total) {
    progress.show("Writing the camera clip", static_cast<float>(done) / static_cast<float>(total));
  });
  if (!written) progress.setOutcome("failed");
  progress.show("", 0);
  progress.finish();
  if (!written) {
    std::fprintf(stderr, "camera-clip: %s\n", written.error().c_str());
    return 1;
  }
  std::cout << "camera-clip: " << clip.camera.frameCount << " frames at " << clip.framesPerSecond << " per second, "
            << clip.camera.width << "x" << clip.camera.height << ", in " << options.out << "\n";
  return 0;
}

}  // namespace qm
