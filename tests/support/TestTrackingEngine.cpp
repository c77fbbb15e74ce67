/*
 * Keeps a list of image targets whose status changes only when a test says so. A target from a
 * file is decoded and then takes the same path as one from a picture, which makes the scene object
 * and enters it in two parallel lists. A target leaves them through forget, whether it is removed
 * or its component goes away.
 */
#include "support/TestTrackingEngine.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qm::test {

Result<SceneObject*> TestTrackingEngine::createImageTargetFromFile(const std::string& path, float printedWidth,
                                                                   const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot open " + path};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto picture = pictures_.decode(bytes.str());
  if (!picture) return Error{picture.error()};
  return createImageTargetFromPicture(*picture, printedWidth, name);
}

Result<SceneObject*> TestTrackingEngine::createImageTargetFromPicture(const Picture& picture, float printedWidth,
                                                                      const std::string& name) {
  if (!picture.valid()) return Error{"not a picture"};
  // A picture of one colour has nothing to be found again by; any other will do here.
  if (std::all_of(picture.pixels.begin(), picture.pixels.end(), [&](std::uint8_t v) { return v == picture.pixels[0]; }))
    return Error{"the picture has no texture to track"};
  SceneObject& object = world_->createObject("ImageTarget-" + name);
  ImageTarget& target = object.addComponent<ImageTarget>();
  target.TargetName = name;
  target.printedWidth = printedWidth;
  target.onGone = [this, &object] { forget(object); };
  targets.push_back(&object);
  printedWidths.push_back(printedWidth);
  return &object;
}

bool TestTrackingEngine::forget(SceneObject& target) {
  const auto at = std::find(targets.begin(), targets.end(), &target);
  if (at == targets.end()) return false;
  // A removed target's object lives on, and its later destruction must not call back into this
  // engine.
  if (auto* it = target.getComponent<ImageTarget>()) it->onGone = nullptr;
  // The index is worked out from the iterator, so this comes before the erase that invalidates it.
  printedWidths.erase(printedWidths.begin() + (at - targets.begin()));
  targets.erase(at);
  return true;
}

bool TestTrackingEngine::removeImageTarget(SceneObject& target) {
  if (!forget(target)) return false;
  // Reported after the target has left the lists, so listeners to the loss already find it
  // forgotten.
  if (auto* it = target.getComponent<ImageTarget>()) it->reportStatus(TrackingStatus::NoPose);
  return true;
}

void TestTrackingEngine::start() {
  ++startRequests;
  // Repeated requests are counted but not reported. The flag is set before the report, so a
  // listener that calls start again causes no second one.
  if (started_) return;
  started_ = true;
  onInitialized.invoke(0);
}

void TestTrackingEngine::setStatus(const std::string& name, TrackingStatus status) {
  // Targets sharing a name are told in the order they were made. Listeners must not add or remove
  // targets here, as that would invalidate the loop.
  for (SceneObject* t : targets)
    if (auto* it = t->getComponent<ImageTarget>(); it && it->TargetName == name) it->reportStatus(status);
}

}  // namespace qm::test
