/*
 * Bundles the desktop device, files and picture codecs in one object that owns them, so the
 * references it hands out are valid only while that object lives.
 */
#include "FrameServices.h"

#include "desktop/device/DesktopDevice.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/store/DesktopFiles.h"
#include "support/TempFolder.h"

namespace qm::bench {
namespace {

class DesktopFrameServices final : public FrameServices {
 public:
  DesktopFrameServices(DebugLog& log, int width, int height) : device_(log), files_(folder_.str()) {
    device_.setScreenSize({width, height});
  }
  Device& device() override { return device_; }
  Files& files() override { return files_; }
  Pictures& pictures() override { return pictures_; }

 private:
  DesktopDevice device_;
  // Must stay declared before files_, whose constructor takes this folder's path; members are
  // built in declaration order and destroyed in reverse.
  test::TempFolder folder_;
  DesktopFiles files_;
  OpenCvPictures pictures_;
};

}  // namespace

std::unique_ptr<FrameServices> makeFrameServices(DebugLog& log, int width, int height) {
  return std::make_unique<DesktopFrameServices>(log, width, height);
}

}  // namespace qm::bench
