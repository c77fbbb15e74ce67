/*
 * Keeps the object tree, and with it two cached values in each object: its scene and whether its
 * branch is active. Changes to the tree or to an active flag go through settleBranch, which
 * rewrites both values for the whole branch. Only then is the world asked to refresh activation,
 * so activeInHierarchy already gives the new answer.
 */
#include "engine/SceneObject.h"

#include "engine/Scene.h"
#include "engine/World.h"

#include <algorithm>
#include <cassert>

namespace qm {

SceneObject::SceneObject(Scene& scene, std::string name)
    : name_(std::move(name)), scene_(&scene), transform_(*this) {}

SceneObject::~SceneObject() {
  // Children go first, so that descendants unregister their components while this object still
  // exists.
  children_.clear();
  for (auto& c : components_) world().unregisterComponent(*c);
}

World& SceneObject::world() const { return scene_->world(); }

bool SceneObject::activeInHierarchy() const { return branchActive_ && scene_->isLoaded(); }

void SceneObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  settleBranch(*scene_);
  world().refreshActivation(*this);
}

void SceneObject::setParent(SceneObject* parent, bool keepWorld) {
  if (parent == parent_) return;
  for (SceneObject* p = parent; p; p = p->parent_) assert(p != this && "an object cannot be its own ancestor");
  Vec3 position;
  Quat rotation;
  Vec3 scale;
  // Read before the move, because worldMatrix follows parent_, which detach and adopt change.
  if (keepWorld) decomposeTransform(transform_.worldMatrix(), position, rotation, scale);

  std::unique_ptr<SceneObject> self = parent_ ? parent_->detach(*this) : scene_->detach(*this);
  if (parent) {
    parent->adopt(std::move(self));
  } else {
    scene_->adopt(std::move(self));
  }

  if (keepWorld) {
    // Solves parent * local = world for local. With a parent at x = 10 scaled by 2, an unscaled
    // object at x = 14 gets local x = (14 - 10) / 2 = 2 and local scale 0.5.
    const Mat4 local = parent ? glm::inverse(parent->transform_.worldMatrix()) *
                                    composeTransform(position, rotation, scale)
                              : composeTransform(position, rotation, scale);
    decomposeTransform(local, transform_.position_, transform_.rotation_, transform_.scale_);
  }
  world().refreshActivation(*this);
}

SceneObject& SceneObject::createChild(std::string name) {
  auto child = std::make_unique<SceneObject>(*scene_, std::move(name));
  SceneObject& ref = *child;
  adopt(std::move(child));
  return ref;
}

SceneObject* SceneObject::findChild(const std::string& name) const {
  for (const auto& c : children_) {
    if (c->name_ == name) return c.get();
    if (SceneObject* found = c->findChild(name)) return found;
  }
  return nullptr;
}

void SceneObject::attach(std::unique_ptr<Component> c) {
  c->object_ = this;
  Component& ref = *c;
  components_.push_back(std::move(c));
  world().registerComponent(ref);
  // On an inactive object or in a scene not yet loaded, the component is registered but not
  // activated here.
  if (activeInHierarchy()) world().activateComponent(ref);
}

std::unique_ptr<SceneObject> SceneObject::detach(SceneObject& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == &child; });
  assert(it != children_.end());
  std::unique_ptr<SceneObject> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  return out;
}

void SceneObject::adopt(std::unique_ptr<SceneObject> child) {
  child->parent_ = this;
  child->settleBranch(*scene_);
  children_.push_back(std::move(child));
}

void SceneObject::settleBranch(Scene& scene) {
  auto settle = [&](SceneObject& o) {
    o.scene_ = &scene;
    // activeSelf_ is left alone: a child under a hidden parent gets branchActive_ false, and
    // showing the parent again restores it.
    o.branchActive_ = o.activeSelf_ && !o.destroyed_ && (!o.parent_ || o.parent_->branchActive_);
  };
  // A new object has no children: it is settled without a list.
  if (children_.empty()) return settle(*this);
  // Parents before children, with a list of its own so that no depth uses up the stack.
  std::vector<SceneObject*> pending{this};
  while (!pending.empty()) {
    SceneObject& o = *pending.back();
    pending.pop_back();
    settle(o);
    for (auto& c : o.children_) pending.push_back(c.get());
  }
}

}  // namespace qm
