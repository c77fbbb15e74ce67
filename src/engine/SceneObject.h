#pragma once
// A scene object: name, tag, active flag, a place in the hierarchy, a Transform and
// components. An object owns its children and its components.

#include "engine/Component.h"
#include "engine/Transform.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm {

class Scene;
class World;

class SceneObject {
 public:
  SceneObject(Scene& scene, std::string name);
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(const std::string& tag) const { return tag_ == tag; }

  bool activeSelf() const { return activeSelf_; }
  // Active itself, every parent active, in a loaded scene and not destroyed.
  bool activeInHierarchy() const;
  // Shows or hides the object; components below it are enabled or disabled accordingly.
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  SceneObject* parent() const { return parent_; }
  std::size_t childCount() const { return children_.size(); }
  SceneObject& child(std::size_t i) const { return *children_[i]; }
  // Reparents this object (nullptr: to the root of its scene). See Transform::setParent.
  void setParent(SceneObject* parent, bool keepWorld = true);
  // A new child object at the parent's origin.
  SceneObject& createChild(std::string name);
  // The first descendant (depth first) with that name, or nullptr.
  SceneObject* findChild(const std::string& name) const;

  Scene& scene() const { return *scene_; }
  World& world() const;
  bool destroyed() const { return destroyed_; }

  template <typename T, typename... Args>
  T& addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  template <typename T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <typename T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (const auto& ch : children_)
      if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  T* getComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
  }
  std::size_t componentCount() const { return components_.size(); }
  Component& component(std::size_t i) const { return *components_[i]; }

 private:
  friend class Scene;
  friend class World;
  friend class Transform;

  void attach(std::unique_ptr<Component> c);
  std::unique_ptr<SceneObject> detach(SceneObject& child);
  void adopt(std::unique_ptr<SceneObject> child);
  // Takes scene and the active state of the parent down this object's branch.
  void settleBranch(Scene& scene);

  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool destroyed_ = false;
  // Active itself, every parent active, none destroyed: kept as the branch changes, so that
  // asking costs nothing however deep the object lies (components ask whenever they start).
  bool branchActive_ = true;
  Scene* scene_;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_;
};

}  // namespace qm
