#pragma once
// A screen for the capture components: the real desktop services over a temporary data
// folder, a fixed wall clock, the desktop gallery in a temporary pictures folder with a
// scripted file chooser, the desktop share with a recording launcher and its own folder, the MP4 encoder,
// and a 320 x 180 screen canvas whose frames SceneFrames composes.

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "platform/WallClock.h"
#include "desktop/gallery/DesktopGallery.h"
#include "desktop/media/FfmpegVideoEncoder.h"
#include "support/FrameDriver.h"
#include "support/SceneFrames.h"
#include "support/TestPlatform.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace qm::test {

class FixedWallClock final : public WallClock {
 public:
  CivilTime local;
  CivilTime utc;
  CivilTime localNow() const override { return local; }
  CivilTime utcNow() const override { return utc; }
};

// A shell script for a program the desktop would run.
inline std::string writeScript(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

inline std::string readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> readLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct CaptureScene {
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 180;

  TestPlatform platform;
  FixedWallClock clock;
  std::string picturesFolder = (platform.folder / "Pictures").string();
  // The file chooser records its arguments and prints the answer file, or cancels
  // (status 1) when there is none.
  std::string pickerArgs = (platform.folder / "picker-args.txt").string();
  std::string pickerAnswer = (platform.folder / "picker-answer.txt").string();
  // The launcher records its arguments, and fails (status 3) while the marker file exists.
  std::string launcherArgs = (platform.folder / "launcher-args.txt").string();
  std::string launcherFails = (platform.folder / "launcher-fails").string();
  DesktopGallery gallery{platform.log, platform.pictures,
                         {picturesFolder, writeScript(platform.folder / "picker.sh",
                                                      "printf '%s\\n' \"$@\" > '" + pickerArgs + "'\n" +
                                                          "[ -s '" + pickerAnswer + "' ] || exit 1\n" +
                                                          "cat '" + pickerAnswer + "'")}};
  std::string launcher = writeScript(platform.folder / "launcher.sh",
                                     "printf '%s\\n' \"$@\" >> '" + launcherArgs + "'\n" +
                                         "[ ! -e '" + launcherFails + "' ] || exit 3");
  std::string shareFolder = (platform.folder / "shared").string();
  DesktopShare share{shareFolder, launcher};
  FfmpegVideoEncoder encoder{platform.log};
  FrameDriver driver{0.02};
  World& world = driver.world();
  SceneFrames frames{world, kWidth, kHeight};
  SceneObject* canvas = nullptr;

  CaptureScene() {
    clock.local = {2024, 6, 15, 14, 7, 9};
    clock.utc = {2024, 6, 15, 12, 7, 9};
    platform.device->real().setScreenSize({kWidth, kHeight});
    platform.attach(world);
    platform.bundle->screen = &frames;
    platform.bundle->gallery = &gallery;
    platform.bundle->share = &share;
    platform.bundle->videoEncoder = &encoder;
    platform.bundle->wallClock = &clock;
    world.frameStarted.addListener([this] {
      gallery.poll();
      share.poll();
    });
    canvas = &world.createObject("Canvas");
    canvas->addComponent<Canvas>().setScreenSize({kWidth, kHeight});
  }

  // A plain-coloured rectangle, in screen pixels from the bottom left of its parent.
  SceneObject& panel(const std::string& name, Vec2 min, Vec2 size, Vec4 colour, SceneObject* parent = nullptr) {
    SceneObject& o = (parent ? *parent : *canvas).createChild(name);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.anchoredPosition = min;
    rt.sizeDelta = size;
    o.addComponent<Image>().color = colour;
    return o;
  }

  std::string data(const std::string& name) const { return platform.dataFolder + "/" + name; }
  std::string album(const std::string& name) const { return picturesFolder + "/QuillmarkAR/" + name; }
  const LogCapture& log() const { return platform.capture; }
  // Frames until done holds, with a pause for the scripts the desktop runs.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 1000) {
    return driver.runUntil(done, maxFrames, 0.001);
  }
};

}  // namespace qm::test
