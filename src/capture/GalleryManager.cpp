/*
 * Copies a stored image or video into the device gallery. Both public calls work out the extension
 * and start a routine that builds the gallery name and ends in saveToGallery, which waits for the
 * end of the frame, saves, and logs the permission and the result. A failure reaches the log only.
 */
#include "capture/GalleryManager.h"

#include "platform/GalleryShare.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

std::string extensionOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/clip" and "clip." both give an empty
  // text, "clip.mp4" gives ".mp4".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
  return path.substr(dot);
}

void GalleryManager::SaveImageToGallery(const std::string& path) {
  startRoutine(SaveToGalleryImage(path, extensionOf(path)));
}

void GalleryManager::SaveVideoToGallery(const std::string& path) {
  startRoutine(SaveToGalleryVideo(path, extensionOf(path)));
}

Routine GalleryManager::SaveToGalleryImage(std::string path, std::string extension) {
  return saveToGallery(std::move(path), AR + extension, false);
}

Routine GalleryManager::SaveToGalleryVideo(std::string path, std::string extension) {
  return saveToGallery(std::move(path), AR + "Video" + extension, true);
}

// The texts are taken by value because the routine is suspended below, when a caller's own strings
// may be gone.
Routine GalleryManager::saveToGallery(std::string path, std::string fileName, bool video) {
  co_await endOfFrame();
  Platform& p = platformOf(*this);
  if (!p.gallery) {
    p.log.write("There is no gallery on this platform; " + path + " stays in the data folder only");
    co_return;
  }
  Result<std::string> saved = video ? p.gallery->saveVideo(path, AR, fileName) : p.gallery->saveImage(path, AR, fileName);
  p.log.write(std::string("Permission result: ") + galleryPermissionName(p.gallery->permission()));
  if (saved) {
    p.log.write("Saved to the gallery: " + *saved);
  } else {
    p.log.write("<color=red>Could not save " + path + " to the gallery: " + saved.error() + "</color>");
  }
}

}  // namespace qm
