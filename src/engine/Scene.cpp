/*
 * Owns the root objects of a scene and hands them over as unique pointers, detach giving a root up
 * to the caller and adopt taking one in and settling its branch.
 */
#include "engine/Scene.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

#include <algorithm>

namespace qm {

Scene::Scene(World& world, std::string name, int buildIndex)
    : world_(world), name_(std::move(name)), buildIndex_(buildIndex) {}

// Defined here because destroying roots_ needs the full SceneObject type, which the header only
// declares.
Scene::~Scene() = default;

SceneObject& Scene::createObject(std::string name) {
  auto object = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& ref = *object;
  roots_.push_back(std::move(object));
  return ref;
}

SceneObject* Scene::findObject(const std::string& name) const {
  for (const auto& r : roots_) {
    if (r->name() == name) return r.get();
    if (SceneObject* found = r->findChild(name)) return found;
  }
  return nullptr;
}

std::unique_ptr<SceneObject> Scene::detach(SceneObject& root) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& p) { return p.get() == &root; });
  assert(it != roots_.end());
  std::unique_ptr<SceneObject> out = std::move(*it);
  roots_.erase(it);
  return out;
}

void Scene::adopt(std::unique_ptr<SceneObject> root) {
  root->parent_ = nullptr;
  // Needs parent_ already cleared, since settling reads the parent's active state.
  root->settleBranch(*this);
  roots_.push_back(std::move(root));
}

}  // namespace qm
