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

bool storeCapture(const Component& capturer, const Picture& picture, const std::string& path,
                  CaptureEncoding encoding, int jpegQuality) {
  Platform& p = platformOf(capturer);
  Result<std::string> bytes =
      encoding == CaptureEncoding::Png ? p.pictures.encodePng(picture) : p.pictures.encodeJpeg(picture, jpegQuality);
  Status written = bytes ? p.files.writeAll(path, *bytes) : Status(Error{bytes.error()});
  if (!written) {
    p.log.write("<color=red>Could not store the capture " + path + ": " + written.error() + "</color>");
    return false;
  }
  return true;
}

}  // namespace qm
