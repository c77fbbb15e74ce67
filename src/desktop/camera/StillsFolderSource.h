#pragma once
// Frames from a folder of stills (PNG, JPEG, BMP, TIFF, WebP), one frame per still, in
// the order of their file names. A still that cannot be decoded is skipped and noted.

#include "platform/FrameSource.h"

#include <optional>
#include <string>
#include <vector>

namespace qm {

class StillsFolderSource final : public FrameSource {
 public:
  explicit StillsFolderSource(std::string folder);

  void setIntrinsics(const CameraIntrinsics& intrinsics) { known_ = intrinsics; }

  // Lists the stills; fails when the folder is missing or holds none.
  Status open() override;
  std::optional<Picture> read() override;
  CameraIntrinsics intrinsics() const override;
  FrameSize frameSize() const override { return size_; }

  const std::vector<std::string>& files() const { return files_; }
  // The file the last frame came from.
  const std::string& currentFile() const { return current_; }
  const std::vector<std::string>& skipped() const { return skipped_; }

 private:
  std::string folder_;
  std::vector<std::string> files_;
  std::size_t next_ = 0;
  std::string current_;
  std::vector<std::string> skipped_;
  FrameSize size_;
  std::optional<CameraIntrinsics> known_;
};

// Writes a picture as a still, PNG or JPEG by the file's extension.
Status writeStill(const std::string& path, const Picture& picture);

}  // namespace qm
