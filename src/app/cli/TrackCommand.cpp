/*
 * Registers target pictures with a tracker, feeds it stills or the frames of a video or camera,
 * and prints the targets that have a pose. Targets are added before the first frame, and the names
 * table built along with them maps each tracker id back to the names given on the command line.
 * Stills are tracked one by one with the tracker reset in between, while video frames build on
 * each other. A target or still that cannot be read ends the run with 1.
 */
#include "app/cli/TrackCommand.h"

#include "desktop/camera/VideoCaptureSource.h"
#include "desktop/media/OpenCvPictures.h"
#include "vision/ImageTracker.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

namespace qm {
namespace {

// A still is read as the viewer reads a marker picture: no further than a picture may be,
// so that a device or a pipe without end cannot hold the tool.
std::optional<Picture> readPicture(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  std::string bytes;
  std::vector<char> buffer(1 << 16);
  // The last read usually comes up short and fails, but gcount() still tells how much it brought.
  // A file of 70000 bytes arrives as 65536 and then 4464; without the second test the tail would
  // be lost.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    // Checked after each block, so no more than one block beyond the limit is ever held.
    if (bytes.size() > kMaxPictureBytes) {
      error = path + ": larger than " + std::to_string(kMaxPictureBytes >> 20) + " MiB, the most a picture may be";
      return std::nullopt;
    }
  }
  // Reaching the end of the file also stops the loop but does not set bad(); only a real read
  // error does.
  if (in.bad()) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  auto picture = OpenCvPictures().decode(bytes);
  if (!picture) {
    error = path + ": " + picture.error();
    return std::nullopt;
  }
  return std::move(picture).value();
}

// The names given to each tracker id: targets made of one picture share an id, and each
// is printed under its own name.
using TargetNames = std::vector<std::vector<std::string>>;

// Prints one frame. In JSON each frame gives one object on its own line, with an empty targets
// array when nothing is held; in text such a frame prints nothing.
void printFrame(int frame, const TargetNames& names, const std::vector<TargetReport>& reports, bool json) {
  nlohmann::json found = nlohmann::json::array();
  std::ostringstream text;
  text << std::fixed << std::setprecision(2);
  for (const TargetReport& r : reports) {
    // A report without a pose has no corners or position to print.
    if (r.status == TrackingStatus::NoPose || !r.pose) continue;
    const TargetPose& p = *r.pose;
    // The id indexes names directly, which works because runTrack grows the table for every id
    // that addTarget returns. A picture registered under two names prints twice with the same
    // pose.
    for (const std::string& name : names[static_cast<std::size_t>(r.id)]) {
      if (json) {
        nlohmann::json corners = nlohmann::json::array();
        for (const Vec2& c : p.corners) corners.push_back({c.x, c.y});
        found.push_back({{"name", name},
                         {"status", trackingStatusName(r.status)},
                         {"corners", corners},
                         {"pose",
                          {{"rotation", {p.rotation.x, p.rotation.y, p.rotation.z}},
                           {"translation", {p.translation.x, p.translation.y, p.translation.z}}}}});
      } else {
        text << "frame " << frame << ": " << name << " " << trackingStatusName(r.status)
             << " corners";
        for (const Vec2& c : p.corners) text << " (" << c.x << ", " << c.y << ")";
        text << " rotation (" << p.rotation.x << ", " << p.rotation.y << ", " << p.rotation.z << ")"
             << " translation (" << p.translation.x << ", " << p.translation.y << ", " << p.translation.z << ")\n";
      }
    }
  }
  if (json) {
    std::cout << nlohmann::json{{"frame", frame}, {"targets", found}}.dump() << "\n";
  } else {
    std::cout << text.str();
  }
  // Flushed for each frame, so a program reading through a pipe can follow a live camera.
  std::cout.flush();
}

}  // namespace

void addTrackCommand(CLI::App& app, TrackOptions& o) {
  CLI::App* track = app.add_subcommand(
      "track",
      "Run the tracker on stills, a video or a camera, and print every target it holds in each frame: its "
      "status, the picture's corners in frame pixels (top-left, top-right, bottom-right, bottom-left) and its "
      "pose in camera space (x right, y down, z forward; rotation as a Rodrigues vector, translation in printed "
      "widths)");
  track->add_option("--target", o.targets, "A target as NAME=PICTURE (repeatable)")->required();
  auto* images = track->add_option("--image", o.images, "Stills, each its own frame");
  auto* video = track->add_option("--video", o.video, "A video file, or a named pipe or device it streams from");
  auto* camera = track->add_option("--camera", o.camera, "A webcam by index");
  // The three sources exclude each other at parse time, so runTrack need not settle a mixture.
  images->excludes(video)->excludes(camera);
  video->excludes(camera);
  track->add_option("--frames", o.maxFrames, "Stop after this many frames of a video or camera");
  track->add_option("--printed-width", o.printedWidth, "The targets' printed width, the unit of translations")
      ->capture_default_str();
  track->add_option("--format", o.format, "text or json")->check(CLI::IsMember({"text", "json"}))->capture_default_str();
  // Runs during parsing and reads o by reference, so o must still exist then. A negative camera
  // index counts as not given. The error is thrown here because no single option is required on
  // its own.
  track->callback([&o] {
    if (o.images.empty() && o.video.empty() && o.camera < 0)
      throw CLI::ValidationError("track", "give --image, --video or --camera");
  });
}

int runTrack(const TrackOptions& o) {
  TrackerSettings settings;
  if (!o.images.empty()) {
    // Stills are unrelated pictures: each must stand on its own, with no frames before it
    // to confirm a target or smooth its corners.
    settings.framesToConfirm = 1;
    settings.smoothing = false;
    settings.holdSeconds = 0;
  }
  ImageTracker tracker(settings);
  TargetNames names;
  for (const std::string& target : o.targets) {
    // Splits at the first '=', so a path may contain more of them: "fox=a=b.png" is the name fox
    // and the picture a=b.png. A missing '=', an empty name and an empty path are refused.
    const auto eq = target.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == target.size()) {
      std::cerr << "quillmark track: a target is NAME=PICTURE, not '" << target << "'\n";
      return 1;
    }
    // A target is read as any picture the tool is given, so that a still of the marker
    // and the marker's own file are one picture to the tracker.
    std::string error;
    auto picture = readPicture(target.substr(eq + 1), error);
    if (!picture) {
      std::cerr << "quillmark track: target " << target.substr(0, eq) << ": " << error << "\n";
      return 1;
    }
    auto added = tracker.addTarget(*picture, o.printedWidth, target.substr(0, eq));
    if (!added) {
      std::cerr << "quillmark track: " << added.error() << "\n";
      return 1;
    }
    // Ids can repeat or go past the end of the table. If two targets both get id 0, names[0] holds
    // both names; an id of 2 with one entry present grows the table to three.
    if (names.size() <= static_cast<std::size_t>(*added)) names.resize(static_cast<std::size_t>(*added) + 1);
    names[static_cast<std::size_t>(*added)].push_back(target.substr(0, eq));
  }
  const bool json = o.format == "json";

  if (!o.images.empty()) {
    int frame = 0;
    // Frames are numbered from 0 in the order given. An unreadable still stops the run, though the
    // results of those before it are already printed.
    for (const std::string& path : o.images) {
      std::string error;
      auto picture = readPicture(path, error);
      if (!picture) {
        std::cerr << "quillmark track: " << error << "\n";
        return 1;
      }
      // Drops what the still before left in the tracker. It also runs before the first still, so
      // this relies on reset() keeping the targets added above.
      tracker.reset();
      // The intrinsics come from each still's own size, since stills may differ. The reports are
      // held by reference and printed before the tracker is called again.
      const auto& reports = tracker.processFrame(*picture, CameraIntrinsics::fromFieldOfView(picture->width, picture->height));
      printFrame(frame++, names, reports, json);
    }
    return 0;
  }

  VideoCaptureSource source = o.video.empty() ? VideoCaptureSource(o.camera, FrameSize{}, o.threads.camera)
                                                : VideoCaptureSource(o.video, o.threads.camera);
  if (Status opened = source.open(); !opened) {
    std::cerr << "quillmark track: " << opened.error() << "\n";
    return 1;
  }
  // A limit of 0 or less means no limit; a limit of 3 handles frames 0, 1 and 2. The tracker is
  // not reset here, so its confirming and smoothing work across frames.
  for (int frame = 0; o.maxFrames <= 0 || frame < o.maxFrames; ++frame) {
    auto picture = source.read();
    // No further picture is the normal end of a video, so the run still returns 0.
    if (!picture) break;
    const auto& reports = tracker.processFrame(*picture, source.intrinsics());
    printFrame(frame, names, reports, json);
  }
  return 0;
}

}  // namespace qm
