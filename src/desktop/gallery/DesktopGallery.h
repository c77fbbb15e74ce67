#pragma once
// The gallery and the share sheet on a Linux desktop.
//
// An album is a folder of that name in the user's pictures folder. Saving copies the file
// there under a name not yet taken: when the name exists, a number is added before the
// extension ("QuillmarkAR (1).png"), as a phone gallery keeps both pictures. The copy is
// written under a hidden temporary name and linked to its final name only once complete,
// so no half-copied picture is ever seen under a gallery name, and two saves can never
// take the same name.
//
// Picking an image opens the desktop's file chooser (zenity), started without a shell.
// Sharing hands the file's folder to the desktop's launcher (xdg-open), which opens it in
// the user's file manager. Both report back on the frame loop, when poll() runs.

#include "platform/GalleryShare.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class ChildProcess;
class DebugLog;
class Pictures;

class DesktopGallery final : public Gallery {
 public:
  struct Settings {
    std::string picturesFolder;  // empty: picturesFolderFromEnvironment()
    std::string picker = "zenity";  // looked up in PATH unless it holds a '/'
  };

  DesktopGallery(DebugLog& log, const Pictures& pictures, Settings settings);
  ~DesktopGallery() override;

  // $XDG_PICTURES_DIR, else XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (or
  // ~/.config/user-dirs.dirs), else ~/Pictures.
  static std::string picturesFolderFromEnvironment();
  const std::string& picturesFolder() const { return picturesFolder_; }

  GalleryPermission requestPermission() override { return permission_; }
  Result<std::string> saveImage(const std::string& file, const std::string& album, const std::string& fileName) override;
  Result<std::string> saveVideo(const std::string& file, const std::string& album, const std::string& fileName) override;
  GalleryPermission pickImage(const std::string& title, const std::string& mimeType,
                              std::function<void(std::optional<std::string>)> done) override;
  Result<Picture> loadImage(const std::string& path, int maxSize) const override;
  GalleryPermission permission() const override { return permission_; }

  // A desktop asks no one; tests play a user who refuses.
  void setPermission(GalleryPermission p) { permission_ = p; }

  // Delivers the picks whose chooser has closed. Once a frame.
  void poll();
  bool picking() const { return !picks_.empty(); }

 private:
  struct Pick;
  Result<std::string> saveCopy(const std::string& file, const std::string& album, const std::string& fileName);

  DebugLog& log_;
  const Pictures& pictures_;
  std::string picturesFolder_;
  std::string picker_;
  GalleryPermission permission_ = GalleryPermission::Granted;
  std::vector<std::unique_ptr<Pick>> picks_;
};

// Shares a file by showing it on the desktop: the launcher opens a folder that holds the
// file alone, made for that share under shareFolder, so the user sees just what was
// shared and not the folder it came from. A new DesktopShare clears the folders of the
// shares before it.
class DesktopShare final : public Share {
 public:
  // launcher: looked up in PATH unless it holds a '/'; it gets the folder as its only
  // argument.
  explicit DesktopShare(std::string shareFolder, std::string launcher = "xdg-open");
  ~DesktopShare() override;

  void shareFile(const std::string& file, const std::string& subject, const std::string& text,
                 std::function<void(Result<std::string> result)> done) override;

  // Completes the shares whose launcher has finished. Once a frame.
  void poll();
  bool sharing() const { return !shares_.empty(); }

 private:
  struct Pending;
  // A new folder under shareFolder_ holding the file (a hard link, or a copy).
  Result<std::string> folderHolding(const std::string& file) const;

  std::string shareFolder_;
  std::string launcher_;
  std::vector<std::unique_ptr<Pending>> shares_;
};

}  // namespace qm
