#include "FrameServices.h"

#include "services/store/PosixFiles.h"
#include "browser/device/WebDevice.h"
#include "browser/pictures/StbPictures.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace qm::bench {
namespace {

// The page's canvas (bench.html's #screen) at the frame's size in CSS pixels: the browser's
// device takes the screen from it, as the viewer's page does from its own.
EM_JS(void, qm_bench_screen_size, (int width, int height), {
  var canvas = document.getElementById("screen");
  canvas.style.width = width + "px";
  canvas.style.height = height + "px";
});

class WebFrameServices final : public FrameServices {
 public:
  WebFrameServices(DebugLog& log) : device_(log, "#screen"), files_("/bench") { device_.poll(); }
  Device& device() override { return device_; }
  Files& files() override { return files_; }
  Pictures& pictures() override { return pictures_; }

 private:
  WebDevice device_;
  PosixFiles files_;
  StbPictures pictures_;
};

}  // namespace

std::unique_ptr<FrameServices> makeFrameServices(DebugLog& log, int width, int height) {
  qm_bench_screen_size(width, height);
  return std::make_unique<WebFrameServices>(log);
}

}  // namespace qm::bench
