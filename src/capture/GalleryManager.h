#pragma once
// Copies captures and recordings from the data folder into an album of the device
// gallery, named after the album: AR + the source's extension for images
// (QuillmarkAR.png), AR + "Video" + the extension for videos (QuillmarkARVideo.mp4).

#include "engine/Component.h"

#include <string>

namespace qm {

class GalleryManager : public Component {
 public:
  std::string AR = "QuillmarkAR";  // the album, and the stem of the gallery's file names

  // path: the full path of an existing file. The copy happens at the end of the frame.
  void SaveImageToGallery(const std::string& path);
  void SaveVideoToGallery(const std::string& path);

  Routine SaveToGalleryImage(std::string path, std::string extension);
  Routine SaveToGalleryVideo(std::string path, std::string extension);

 private:
  Routine saveToGallery(std::string path, std::string fileName, bool video);
};

// The extension of the file name in path, dot included; empty when it has none.
std::string extensionOf(const std::string& path);

}  // namespace qm
