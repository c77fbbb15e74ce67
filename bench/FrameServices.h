#pragma once
// The platform the whole-frame benchmark draws and tracks on, so that one program measures
// a frame natively and in a page: the platform's own device with a screen of the frame's
// size, its files over a folder of the benchmark's own, and its picture codecs. Each build
// compiles one maker: bench/desktop/ or bench/web/.

#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Pictures.h"

#include <memory>

namespace qm {

class DebugLog;

namespace bench {

class FrameServices {
 public:
  virtual ~FrameServices() = default;
  virtual Device& device() = 0;
  virtual Files& files() = 0;
  virtual Pictures& pictures() = 0;
};

std::unique_ptr<FrameServices> makeFrameServices(DebugLog& log, int width, int height);

}  // namespace bench
}  // namespace qm
