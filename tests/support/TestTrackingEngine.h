#pragma once
// A tracking engine whose targets are found and lost on cue, for tests of the components
// above it. Targets are real scene objects with the real found/lost handler; pictures are
// read with the real decoder, so a missing or broken file still makes no target; a target
// whose object is destroyed is forgotten, as the real engine forgets it.

#include "platform/TrackingEngine.h"
#include "desktop/media/OpenCvPictures.h"

#include <string>
#include <vector>

namespace qm::test {

class TestTrackingEngine final : public TrackingEngine {
 public:
  // The engine outlives the world it serves, as the components' last hooks may still
  // reach it; so it is made first and told its world afterwards.
  TestTrackingEngine() = default;
  void setWorld(World& world) { world_ = &world; }

  Result<SceneObject*> createImageTargetFromFile(const std::string& path, float printedWidth,
                                                 const std::string& name) override;
  Result<SceneObject*> createImageTargetFromPicture(const Picture& picture, float printedWidth,
                                                    const std::string& name) override;
  bool removeImageTarget(SceneObject& target) override;
  void start() override;
  bool isStarted() const override { return started_; }

  // Sends the started report again, as an engine that re-initialises does.
  void reportStarted(int error = 0) { onInitialized.invoke(error); }
  // Sets the status of every target of that name.
  void setStatus(const std::string& name, TrackingStatus status);

  int startRequests = 0;
  std::vector<SceneObject*> targets;
  std::vector<float> printedWidths;

 private:
  // Drops a target from the lists; false when it is not one of them.
  bool forget(SceneObject& target);

  World* world_ = nullptr;
  OpenCvPictures pictures_;
  bool started_ = false;
};

}  // namespace qm::test
