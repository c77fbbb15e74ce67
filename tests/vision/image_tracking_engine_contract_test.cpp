// The tracking engine's contract, run against the engine on our tracker: its camera is the
// synthetic camera, with the marker in the middle of the frame while it is shown.
#include "support/TrackingEngineContract.h"

#include "platform/Log.h"
#include "desktop/store/DesktopFiles.h"
#include "services/tracking/ImageTrackingEngine.h"
#include "vision/synthetic/SyntheticCamera.h"

namespace qm::test {
namespace {

// Two synthetic cameras run side by side, one with the marker in view and one with the same
// background alone; the frame comes from the one that shows what the test asks for.
class ShowingCamera final : public FrameSource {
 public:
  explicit ShowingCamera(const Picture& marker) : with_(script(&marker)), without_(script(nullptr)) {}
  void show(bool shown) { shown_ = shown; }

  Status open() override {
    if (Status s = with_.open(); !s) return s;
    return without_.open();
  }
  std::optional<Picture> read() override {
    std::optional<Picture> a = with_.read(), b = without_.read();
    return shown_ ? a : b;
  }
  CameraIntrinsics intrinsics() const override { return with_.intrinsics(); }
  FrameSize frameSize() const override { return with_.frameSize(); }

 private:
  static SyntheticScript script(const Picture* marker) {
    SyntheticScript s;
    s.frameCount = 100000;
    if (marker) {
      SyntheticMarker m;
      m.picture = *marker;
      MarkerKeyframe k;
      k.pose = placeMarker({0.25f, 0, 0, 0, {0.5f, 0.5f}}, CameraIntrinsics::fromFieldOfView(s.width, s.height),
                           s.width, s.height, 1.0f, static_cast<float>(marker->height) / static_cast<float>(marker->width));
      m.keyframes.push_back(k);
      s.markers.push_back(std::move(m));
    }
    return s;
  }

  SyntheticCamera with_, without_;
  bool shown_ = false;
};

class ImageTrackingEngineStage final : public TrackingEngineStage {
 public:
  explicit ImageTrackingEngineStage(const Picture& marker) {
    auto camera = std::make_unique<ShowingCamera>(marker);
    camera_ = camera.get();
    engine_ = std::make_unique<ImageTrackingEngine>(driver_.world(), log_, files_, pictures_, std::move(camera));
  }
  ~ImageTrackingEngineStage() override { engine_.reset(); }  // before the targets' world

  TrackingEngine& engine() override { return *engine_; }
  World& world() override { return driver_.world(); }
  void show(bool shown) override { camera_->show(shown); }
  void runFrames(int n) override { driver_.runFrames(n); }

 private:
  DebugLog log_;
  TempFolder data_;
  DesktopFiles files_{data_.str()};
  OpenCvPictures pictures_;
  FrameDriver driver_{1.0 / 30.0};
  ShowingCamera* camera_ = nullptr;
  std::unique_ptr<ImageTrackingEngine> engine_;
};

}  // namespace

std::unique_ptr<TrackingEngineStage> trackingEngineStage(const Picture& marker) {
  return std::make_unique<ImageTrackingEngineStage>(marker);
}

}  // namespace qm::test
