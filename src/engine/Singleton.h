#pragma once
// The base of a component of which a World keeps one: found or made on first use, and kept
// across scene loads unless destroyable.
//
//   class AdminMenu : public Singleton<AdminMenu> { ... };
//   AdminMenu& menu = AdminMenu::Instance(world);
//
// The registration is per World, not per program, so that each World (one per test) starts
// with none, and it ends with the registered component itself.

#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/TypeName.h"

#include <string>
#include <type_traits>
#include <unordered_map>

namespace qm {

template <typename T>
class Singleton : public Component {
 public:
  // When false, the instance's object survives the loading of other scenes.
  bool destroyable = false;

  // The registered instance, or nullptr. One marked for destruction no longer counts, so
  // that a replacement can take its place within the same frame.
  static T* instance(const World& world) {
    auto it = registry().find(&world);
    if (it == registry().end()) return nullptr;
    Singleton* s = it->second;
    if (s->destroyed() || s->object().destroyed()) return nullptr;
    return static_cast<T*>(s);
  }

  static T& Instance(World& world) {
    // 1. The one registered.
    if (T* t = instance(world)) return *t;
    // 2. One already in a loaded scene, shown or not.
    if (T* found = world.find<T>(true)) {
      registerAs(world, *found);
      return *found;
    }
    // 3. A new one, on a root object named after the type.
    T& made = world.createObject(std::string(typeName<T>())).template addComponent<T>();
    registerAs(world, made);
    return made;
  }

  ~Singleton() override {
    if (!registeredIn_) return;
    auto it = registry().find(registeredIn_);
    if (it != registry().end() && it->second == this) registry().erase(it);
  }

 protected:
  // Derived classes call this first, and stop there unless isInstance(): a duplicate's
  // object is already on its way out.
  void awake() override {
    static_assert(std::is_base_of_v<Singleton, T>, "T derives from Singleton<T>");
    // 1. Another is the instance: this one is a duplicate.
    const T* current = instance(world());
    if (current && current != static_cast<const T*>(this)) {
      world().destroy(object());
      return;
    }
    // 2. Instance() may have registered this one before it woke.
    registerAs(world(), *this);
    // 3.
    if (!destroyable) world().dontDestroyOnLoad(object());
  }

  bool isInstance() const { return instance(world()) == static_cast<const T*>(this); }

 private:
  // Held as the base, so that the destructor (when T is already gone) compares like with like.
  static std::unordered_map<const World*, Singleton*>& registry() {
    static std::unordered_map<const World*, Singleton*> r;
    return r;
  }
  static void registerAs(World& world, Singleton& s) {
    registry()[&world] = &s;
    s.registeredIn_ = &world;
  }

  const World* registeredIn_ = nullptr;
};

}  // namespace qm
