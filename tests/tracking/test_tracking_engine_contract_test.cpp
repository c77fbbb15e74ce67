// The tracking engine's contract, run against the test engine that the components' tests
// use: its camera "shows" the marker by reporting every target tracked on each frame of a
// started engine, as the real engine does for a picture in view.
#include "support/TrackingEngineContract.h"

#include "support/TestTrackingEngine.h"

namespace qm::test {
namespace {

class TestTrackingEngineStage final : public TrackingEngineStage {
 public:
  TestTrackingEngineStage() {
    engine_.setWorld(driver_.world());
    hook_ = driver_.world().frameStarted.addListener([this] {
      if (!engine_.isStarted()) return;
      for (SceneObject* t : engine_.targets)
        t->getComponent<ImageTarget>()->reportStatus(shown_ ? TrackingStatus::Tracked : TrackingStatus::NoPose);
    });
  }
  ~TestTrackingEngineStage() override { driver_.world().frameStarted.removeListener(hook_); }

  TrackingEngine& engine() override { return engine_; }
  World& world() override { return driver_.world(); }
  void show(bool shown) override { shown_ = shown; }
  void runFrames(int n) override { driver_.runFrames(n); }

 private:
  TestTrackingEngine engine_;  // outlives the world, as the components' tests keep it
  FrameDriver driver_{1.0 / 30.0};
  ListenerId hook_ = 0;
  bool shown_ = false;
};

}  // namespace

std::unique_ptr<TrackingEngineStage> trackingEngineStage(const Picture&) {
  return std::make_unique<TestTrackingEngineStage>();
}

}  // namespace qm::test
