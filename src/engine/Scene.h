#pragma once
// A scene: a named set of root objects. A scene being built in the background is not
// loaded yet; its objects wake when it becomes loaded.

#include <memory>
#include <string>
#include <vector>

namespace qm {

class SceneObject;
class World;

class Scene {
 public:
  Scene(World& world, std::string name, int buildIndex);
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  bool isLoaded() const { return loaded_; }
  World& world() const { return world_; }

  SceneObject& createObject(std::string name);
  std::size_t rootCount() const { return roots_.size(); }
  SceneObject& root(std::size_t i) const { return *roots_[i]; }
  // The first object (depth first over the roots) with that name, or nullptr.
  SceneObject* findObject(const std::string& name) const;

 private:
  friend class SceneObject;
  friend class World;

  std::unique_ptr<SceneObject> detach(SceneObject& root);
  void adopt(std::unique_ptr<SceneObject> root);

  World& world_;
  std::string name_;
  int buildIndex_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace qm
