#pragma once
// The running engine: loaded scenes and their objects, scene switching, the frame loop and
// its routines, and the services that components reach.
//
// One frame: advance the clock; fixed steps (0.02 s each) for the time elapsed; pending
// starts; update of every enabled component; resume routines whose wait is over; render;
// resume end-of-frame waiters; destroy what was marked; switch scenes where asked.

#include "engine/Clock.h"
#include "engine/Event.h"
#include "engine/Routine.h"

#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace qm {

class Component;
class Scene;
class SceneObject;

struct Time {
  double time = 0;           // frame time, seconds since the first frame
  double deltaTime = 0;      // time since the previous frame, at most maximumDeltaTime
  double realtime = 0;       // the clock's own seconds since the first frame
  double fixedDeltaTime = 0.02;
  double maximumDeltaTime = 1.0 / 3.0;
  std::uint64_t frameCount = 0;  // frames begun so far; 0 before the first
};

// A scene being loaded in the background.
class SceneLoad {
 public:
  // 0 when asked, 0.9 once built and waiting to be activated, 1 when done.
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  // When false, a built scene waits at 0.9 until it is set true.
  bool allowSceneActivation = true;

 private:
  friend class World;
  int index_ = -1;
  float progress_ = 0;
  bool done_ = false;
  std::unique_ptr<Scene> staged_;
};

using SceneBuilder = std::function<void(Scene&)>;

class World {
 public:
  explicit World(Clock& clock);
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World();

  const Time& time() const { return time_; }

  // --- objects
  Scene& activeScene() const { return *active_; }
  // Objects here survive the loading of other scenes.
  Scene& persistentScene() const { return *persistent_; }
  // A new root object in the active scene.
  SceneObject& createObject(std::string name);
  // Moves a root object into the persistent scene.
  void dontDestroyOnLoad(SceneObject& object);
  // Marks for destruction at the end of the frame (the object with its children).
  void destroy(SceneObject& object);
  void destroy(Component& component);

  // The first component of type T on an object active in a loaded scene (also on inactive
  // objects when asked), in creation order.
  template <typename T>
  T* find(bool includeInactive = false) const {
    for (Component* c : components_)
      if (c && visible(*c, includeInactive))
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> findAll(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Component* c : components_)
      if (c && visible(*c, includeInactive))
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }

  // --- scenes, by name and by index (the order of registration)
  void registerScene(std::string name, SceneBuilder build);
  int sceneCount() const { return static_cast<int>(registry_.size()); }
  std::optional<int> sceneIndex(const std::string& name) const;
  // Replaces the active scene: at the end of the current frame, or at once between frames.
  // False for an unknown scene.
  bool loadScene(const std::string& name);
  bool loadScene(int index);
  // Builds the scene over the coming frames and switches to it when allowed; nullptr for
  // an unknown scene.
  std::shared_ptr<SceneLoad> loadSceneAsync(const std::string& name);

  // --- services (the platform bundle among them); the world does not own them
  template <typename T>
  void provide(T& service) { services_[std::type_index(typeid(T))] = &service; }
  template <typename T>
  T* findService() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second);
  }
  template <typename T>
  T& service() const {
    T* s = findService<T>();
    assert(s && "service not provided");
    return *s;
  }

  // --- the frame loop
  void frame();
  bool inFrame() const { return inFrame_; }
  Event<> frameStarted;  // after the clock advanced; services poll here
  Event<> render;        // the render step
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // --- routines (Component::startRoutine is the usual way in)
  RoutineHandle startRoutine(Component& owner, Routine routine);
  void stopRoutine(const RoutineHandle& handle);
  std::size_t routineCount() const;
  std::size_t componentCount() const { return liveComponents_; }

 private:
  friend class Component;
  friend class SceneObject;
  friend class Scene;
  friend struct WaitSecondsAwaiter;
  friend struct NextFrameAwaiter;
  friend struct EndOfFrameAwaiter;
  friend struct WaitUntilAwaiter;
  friend struct RoutineHandle::Awaiter;

  struct SceneEntry {
    std::string name;
    SceneBuilder build;
  };

  // Hooks run while activating may destroy objects the activation is still walking;
  // outside a frame their destruction waits until the outermost activation returns.
  struct HookScope;

  bool visible(const Component& c, bool includeInactive) const;
  static bool runs(const Component* c);
  void registerComponent(Component& c);
  void unregisterComponent(Component& c);

  // Lifecycle of the components of one object and its children.
  void refreshActivation(SceneObject& object);
  void activateComponent(Component& c);
  void deactivateComponent(Component& c);
  void destroyNow(SceneObject& object);
  void destroyComponentNow(Component& c);
  void markDestroyed(SceneObject& object);
  void destroyScene(Scene& scene);

  void stop(detail::RoutineState& s);
  void resume(detail::RoutineState& s);
  void runRoutineStep();
  void runEndOfFrameStep();
  void runDestroyStep();
  void runSceneSteps();
  void switchTo(std::unique_ptr<Scene> scene);
  std::unique_ptr<Scene> buildScene(int index);

  Clock& clock_;
  Time time_;
  double lastClock_ = 0;
  double fixedAccumulator_ = 0;
  bool inFrame_ = false;
  bool quitRequested_ = false;
  bool destroying_ = false;
  int hookDepth_ = 0;

  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::vector<SceneEntry> registry_;
  std::optional<int> pendingLoad_;
  std::vector<std::shared_ptr<SceneLoad>> asyncLoads_;

  std::vector<Component*> components_;  // creation order; nullptr where one was removed
  std::size_t liveComponents_ = 0;
  std::vector<Component*> pendingStarts_;
  std::vector<SceneObject*> destroyQueue_;
  std::vector<Component*> componentDestroyQueue_;

  std::vector<std::shared_ptr<detail::RoutineState>> routines_;
  std::unordered_map<std::type_index, void*> services_;
};

}  // namespace qm
