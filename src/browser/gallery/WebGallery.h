#pragma once
// The gallery and the share sheet in a browser.
//
// A page has no gallery to write into: saving offers the file as a download (an <a
// download> of a Blob of its bytes), under the file name asked for, and the path returned
// is that name, which is all the page knows of where it went. Picking an image opens the
// browser's file chooser; the chosen file is copied into the data folder, under picked/,
// where loadImage and the rest of the system read it. The permission is Granted: the
// browser asks no one before a download or a chooser.
//
// Sharing goes through the Web Share API with the file where the browser can share files,
// and is otherwise a download of it. Choosers and shares answer on the frame loop, when
// poll() runs. Both need the user's tap to be recent, as the button that starts them is.

#include "platform/GalleryShare.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class DebugLog;
class Files;
class Pictures;

class WebGallery final : public Gallery {
 public:
  WebGallery(DebugLog& log, Files& files, const Pictures& pictures);
  WebGallery(const WebGallery&) = delete;
  WebGallery& operator=(const WebGallery&) = delete;
  ~WebGallery() override;

  GalleryPermission requestPermission() override { return GalleryPermission::Granted; }
  Result<std::string> saveImage(const std::string& file, const std::string& album, const std::string& fileName) override;
  Result<std::string> saveVideo(const std::string& file, const std::string& album, const std::string& fileName) override;
  GalleryPermission pickImage(const std::string& title, const std::string& mimeType,
                              std::function<void(std::optional<std::string>)> done) override;
  Result<Picture> loadImage(const std::string& path, int maxSize) const override;
  GalleryPermission permission() const override { return GalleryPermission::Granted; }

  // Delivers the pick whose chooser has closed. Once a frame.
  void poll();
  // Where a picked file's copy is kept for the viewer to read: the page's memory, outside the
  // data folder, so that it is gone with the visit.
  static constexpr const char* kPickedFolder = "/tmp/quillmark-picked";
  bool picking() const { return static_cast<bool>(done_); }

 private:
  Result<std::string> offer(const std::string& file, const std::string& fileName);

  DebugLog& log_;
  Files& files_;
  const Pictures& pictures_;
  std::function<void(std::optional<std::string>)> done_;
  std::string lastPicked_;  // the copy of the last pick, removed when another takes its place
};

class WebShare final : public Share {
 public:
  WebShare(DebugLog& log, const Files& files);
  WebShare(const WebShare&) = delete;
  WebShare& operator=(const WebShare&) = delete;
  ~WebShare() override;

  void shareFile(const std::string& file, const std::string& subject, const std::string& text,
                 std::function<void(Result<std::string> result)> done) override;

  // Completes the shares the browser has answered. Once a frame.
  void poll();
  bool sharing() const { return !shares_.empty(); }

 private:
  DebugLog& log_;
  const Files& files_;
  struct Pending {
    int number = 0;  // the page's for the share; 0 when it never started
    std::string failure;
    std::function<void(Result<std::string>)> done;
  };
  std::vector<Pending> shares_;  // in the order they started
};

// Offers bytes as a download named fileName, labelled with type.
void offerDownload(const std::string& bytes, const std::string& fileName, const char* type);

}  // namespace qm
