#pragma once
// The device gallery and the share sheet.

#include "engine/Picture.h"
#include "engine/Result.h"

#include <functional>
#include <optional>
#include <string>

namespace qm {

enum class GalleryPermission { Denied, Granted, ShouldAsk };

// "Denied", "Granted", "ShouldAsk".
inline const char* galleryPermissionName(GalleryPermission p) {
  switch (p) {
    case GalleryPermission::Denied: return "Denied";
    case GalleryPermission::Granted: return "Granted";
    case GalleryPermission::ShouldAsk: return "ShouldAsk";
  }
  return "Unknown";
}

class Gallery {
 public:
  virtual ~Gallery() = default;
  // Asks for permission to read the gallery; the outcome is known at once.
  virtual GalleryPermission requestPermission() = 0;
  // Saves a copy of the file into the album; never overwrites a picture already there.
  // The path of the copy, or why there is none (a permission not granted among the reasons).
  virtual Result<std::string> saveImage(const std::string& file, const std::string& album,
                                        const std::string& fileName) = 0;
  virtual Result<std::string> saveVideo(const std::string& file, const std::string& album,
                                        const std::string& fileName) = 0;
  // Lets the user pick a picture; done gets the path, or nothing when cancelled, later on
  // the frame loop. Returns the permission outcome at once.
  virtual GalleryPermission pickImage(const std::string& title, const std::string& mimeType,
                                      std::function<void(std::optional<std::string>)> done) = 0;
  // Reads an image file into a picture no larger than maxSize on either side (larger ones
  // are scaled down, keeping their proportions).
  virtual Result<Picture> loadImage(const std::string& path, int maxSize) const = 0;
  virtual GalleryPermission permission() const = 0;
};

class Share {
 public:
  virtual ~Share() = default;
  // Hands the file to the desktop or the share sheet; done receives the text result, or
  // why the share failed, on the frame loop.
  virtual void shareFile(const std::string& file, const std::string& subject, const std::string& text,
                         std::function<void(Result<std::string> result)> done) = 0;
};

}  // namespace qm
