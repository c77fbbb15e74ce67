#include "platform/desktop/camera/TargetFiles.h"

#include "tracker/ImageTracker.h"
#include "tracker/internal/OpenCvPicture.h"

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <system_error>

namespace qm {

Result<int> addTargetFromFile(ImageTracker& tracker, const std::string& path, float printedWidth, std::string name) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return Error{"image target '" + name + "': no picture file at '" + path + "'"};
  // Decoded in colour and handed over as any decoded picture is, so that a file and the
  // same picture in memory are one picture to the tracker.
  const cv::Mat colour = cv::imread(path, cv::IMREAD_COLOR);
  if (colour.empty()) return Error{"image target '" + name + "': '" + path + "' is not a PNG or JPEG picture"};
  return tracker.addTarget(cvpic::rgbFromBgr(colour), printedWidth, std::move(name));
}

}  // namespace qm
