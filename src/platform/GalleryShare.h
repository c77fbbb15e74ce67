#pragma once
// The device gallery and the share sheet.

#include "engine/Result.h"

#include <functional>
#include <optional>
#include <string>

namespace qm {

enum class GalleryPermission { Denied, Granted, ShouldAsk };

class Gallery {
 public:
  virtual ~Gallery() = default;
  // Saves a copy of the file into the album; never overwrites a picture already there.
  virtual Result<std::string> saveImage(const std::string& file, const std::string& album,
                                        const std::string& fileName) = 0;
  virtual Result<std::string> saveVideo(const std::string& file, const std::string& album,
                                        const std::string& fileName) = 0;
  // Lets the user pick a picture; the path, or nothing when cancelled.
  virtual void pickImage(std::function<void(std::optional<std::string>)> done) = 0;
  virtual GalleryPermission permission() const = 0;
};

class Share {
 public:
  virtual ~Share() = default;
  // Hands the file to the desktop or the share sheet; done receives a text result on the
  // frame loop.
  virtual void shareFile(const std::string& file, const std::string& subject, const std::string& text,
                         std::function<void(const std::string& result)> done) = 0;
};

}  // namespace qm
