/*
 * Helpers for taking a capture, with no state of their own. A caller hides objects, waits for the
 * frame to end, reads the frame, then stores it under a free name. A missing frame comes back as
 * null and a failed store as false, each after a log line.
 */
#include "capture/ScreenCapture.h"

#include "engine/SceneObject.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Pictures.h"
#include "platform/Platform.h"
#include "platform/ScreenFrames.h"

namespace qm {

void setShown(const std::vector<SceneObject*>& objects, bool shown) {
  for (SceneObject* o : objects)
    if (o) o->setActive(shown);
}

PicturePtr readFinishedFrame(const Component& capturer) {
  Platform& p = platformOf(capturer);
  PicturePtr frame = p.screen ? p.screen->finishedFrame() : nullptr;
  if (!frame || !frame->valid()) {
    p.log.write("<color=red>No finished screen frame to capture: nothing composes the screen</color>");
    return nullptr;
  }
  return frame;
}

// With shot.png and shot_2.png taken, shot.png yields shot_3.png. The dot has to follow the last
// slash, or a path such as /v1.0/shot would be split inside its folder name.
std::string freeCapturePath(const Files& files, const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  std::string free = path;
  for (int n = 2; files.exists(free); ++n) free = stem + "_" + std::to_string(n) + extension;
  return free;
}

bool storeCapture(const Component& capturer, const Picture& picture, const std::string& path,
                  CaptureEncoding encoding, int jpegQuality) {
  Platform& p = platformOf(capturer);
  Result<std::string> bytes =
      encoding == CaptureEncoding::Png ? p.pictures.encodePng(picture) : p.pictures.encodeJpeg(picture, jpegQuality);
  // A failed encoding becomes a failed Status, so both kinds of failure share the log line below
  // and nothing is written.
  Status written = bytes ? p.files.writeAll(path, *bytes) : Status(Error{bytes.error()});
  if (!written) {
    p.log.write("<color=red>Could not store the capture " + path + ": " + written.error() + "</color>");
    return false;
  }
  return true;
}

}  // namespace qm
