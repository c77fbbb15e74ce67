/*
 * Drives scenes, components and routines one frame at a time. The order in frame() is fixed: scene
 * builds, fixed updates, starts, updates, the routine step, rendering, end-of-frame routines,
 * deletions and last a scene switch. While a frame or a hook runs, destroying only marks and
 * queues, so pointers held by the loops stay valid until runDestroyStep. Components sit in
 * numbered slots that are emptied rather than removed, which keeps loops by index correct.
 */
#include "engine/World.h"

#include "engine/Component.h"
#include "engine/RoutineState.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"

#include <algorithm>

namespace qm {

// Counts nested hooks. Outside a frame the outermost one to end runs the queued deletions, so a
// hook may destroy its own object and still finish.
struct World::HookScope {
  World& world;
  explicit HookScope(World& w) : world(w) { ++world.hookDepth_; }
  ~HookScope() {
    if (--world.hookDepth_ == 0 && !world.inFrame_) world.runDestroyStep();
  }
};

World::World(Clock& clock) : clock_(clock), lastClock_(clock.now()) {
  // Index -1 lies outside the registered scenes, which count from 0. Being loaded at once, this
  // scene lets objects be active before any registered scene is.
  active_ = std::make_unique<Scene>(*this, "", -1);
  active_->loaded_ = true;
  persistent_ = std::make_unique<Scene>(*this, "DontDestroyOnLoad", -1);
  persistent_->loaded_ = true;
}

// The scenes are emptied while the other members still exist, because their hooks may call back
// into this world.
World::~World() {
  asyncLoads_.clear();
  destroyScene(*active_);
  destroyScene(*persistent_);
  routines_.clear();
}

SceneObject& World::createObject(std::string name) { return active_->createObject(std::move(name)); }

void World::dontDestroyOnLoad(SceneObject& object) {
  SceneObject* root = &object;
  while (root->parent()) root = root->parent();
  if (&root->scene() == persistent_.get()) return;
  // The whole tree moves, not just the object asked for, since a scene owns only its roots.
  persistent_->adopt(root->scene().detach(*root));
}

// Outside frames and hooks the object may be gone on return, so the caller must not use its
// reference again.
void World::destroy(SceneObject& object) {
  if (object.destroyed_) return;
  markDestroyed(object);
  destroyQueue_.push_back(&object);
  if (!inFrame_ && hookDepth_ == 0) runDestroyStep();
}

void World::destroy(Component& component) {
  if (component.destroyed_) return;
  component.destroyed_ = true;
  componentDestroyQueue_.push_back(&component);
  if (!inFrame_ && hookDepth_ == 0) runDestroyStep();
}

void World::markDestroyed(SceneObject& object) {
  object.destroyed_ = true;
  object.branchActive_ = false;
  for (auto& c : object.children_) markDestroyed(*c);
}

bool World::visible(const Component& c, bool includeInactive) const {
  if (c.destroyed_) return false;
  const SceneObject& o = *c.object_;
  // Hidden objects count only in a loaded scene, so one still being built is not found.
  if (includeInactive) return o.scene().isLoaded() && !o.destroyed_;
  return o.activeInHierarchy();
}

void World::registerComponent(Component& c) {
  c.registryIndex_ = components_.size();
  components_.push_back(&c);
  ++liveComponents_;
}

void World::unregisterComponent(Component& c) {
  if (c.registryIndex_ < components_.size() && components_[c.registryIndex_] == &c) {
    components_[c.registryIndex_] = nullptr;
    --liveComponents_;
  }
  // frame() would follow a dangling pointer if a component deleted before its start stayed listed.
  if (!c.started_) std::erase(pendingStarts_, &c);
}

// --- lifecycle

void World::activateComponent(Component& c) {
  HookScope scope(*this);
  // awake runs once, and even for a disabled component; onEnable waits until it is enabled.
  if (!c.awoken_) {
    c.awoken_ = true;
    c.awake();
    // awake itself may have destroyed or hidden the object, and then onEnable must not follow.
    if (c.destroyed_ || !c.object_->activeInHierarchy()) return;
  }
  if (c.enabled_ && !c.live_) {
    c.live_ = true;
    c.onEnable();
    // Disabling and enabling again before the first start lists c twice; the started_ check in
    // frame() keeps start() to one call.
    if (!c.started_) pendingStarts_.push_back(&c);
  }
}

void World::deactivateComponent(Component& c) {
  if (!c.live_) return;
  HookScope scope(*this);
  c.live_ = false;
  c.onDisable();
}

void World::refreshActivation(SceneObject& object) {
  HookScope scope(*this);
  const bool active = object.activeInHierarchy();
  // Indices, not iterators: a hook may add components or children.
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (c.destroyed_) continue;
    if (active) {
      activateComponent(c);
    } else {
      deactivateComponent(c);
      if (!c.routines_.empty()) c.stopAllRoutines();
    }
  }
  for (std::size_t i = 0; i < object.children_.size(); ++i) refreshActivation(*object.children_[i]);
}

void World::destroyComponentNow(Component& c) {
  deactivateComponent(c);
  c.stopAllRoutines();
  if (c.awoken_) c.onDestroy();
}

void World::destroyNow(SceneObject& object) {
  for (std::size_t i = 0; i < object.components_.size(); ++i) destroyComponentNow(*object.components_[i]);
  // Children go with this object; they stay in its list until it is deleted.
  for (std::size_t i = 0; i < object.children_.size(); ++i) destroyNow(*object.children_[i]);
  // Detaching hands over ownership, and the reset deletes the object with its children, whose
  // hooks have all run by now.
  if (!object.parent_) {
    object.scene_->detach(object).reset();
  } else if (!object.parent_->destroyed_) {
    object.parent_->detach(object).reset();
  }
}

void World::destroyScene(Scene& scene) {
  // Marked first, so that hooks of the dying scene cannot queue its objects again.
  for (std::size_t i = 0; i < scene.rootCount(); ++i) markDestroyed(scene.root(i));
  while (scene.rootCount() > 0) destroyNow(scene.root(scene.rootCount() - 1));
  runDestroyStep();
}

void World::runDestroyStep() {
  if (destroying_) return;  // the loop below picks up what the hooks destroy
  destroying_ = true;
  // Hooks of destroyed objects may destroy more; go on until nothing is left.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    auto components = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (Component* c : components) {
      SceneObject& o = *c->object_;
      if (o.destroyed_) continue;  // goes with its object below
      destroyComponentNow(*c);
      // Searched for only after the hooks have run, since they may have added components and moved
      // the list's storage.
      auto it = std::find_if(o.components_.begin(), o.components_.end(),
                             [&](auto& p) { return p.get() == c; });
      if (it != o.components_.end()) {
        unregisterComponent(**it);
        o.components_.erase(it);
      }
    }
    auto objects = std::move(destroyQueue_);
    destroyQueue_.clear();
    // An object whose parent is destroyed too goes with that parent.
    std::vector<SceneObject*> tops;
    for (SceneObject* o : objects)
      if (!o->parent_ || !o->parent_->destroyed_) tops.push_back(o);
    for (SceneObject* o : tops) destroyNow(*o);
  }
  destroying_ = false;
  // Empty slots are dropped once live components fill less than half: of 100 slots, 49 live ones
  // trigger it and 50 do not. The stored indices must then be renumbered, as unregisterComponent
  // relies on them.
  if (components_.size() > 64 && liveComponents_ < components_.size() / 2) {
    std::erase(components_, nullptr);
    for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->registryIndex_ = i;
  }
}

// --- scenes

void World::registerScene(std::string name, SceneBuilder build) {
  registry_.push_back({std::move(name), std::move(build)});
}

std::optional<int> World::sceneIndex(const std::string& name) const {
  for (std::size_t i = 0; i < registry_.size(); ++i)
    if (registry_[i].name == name) return static_cast<int>(i);
  return std::nullopt;
}

bool World::loadScene(const std::string& name) {
  auto index = sceneIndex(name);
  return index && loadScene(*index);
}

bool World::loadScene(int index) {
  if (index < 0 || index >= sceneCount()) return false;
  // Within a frame the switch waits for its end, and a later call replaces an earlier one. True
  // therefore means accepted, not yet loaded.
  if (inFrame_) {
    pendingLoad_ = index;
  } else {
    switchTo(buildScene(index));
  }
  return true;
}

std::shared_ptr<SceneLoad> World::loadSceneAsync(const std::string& name) {
  auto index = sceneIndex(name);
  if (!index) return nullptr;
  auto load = std::make_shared<SceneLoad>();
  load->index_ = *index;
  asyncLoads_.push_back(load);
  return load;
}

std::unique_ptr<Scene> World::buildScene(int index) {
  auto scene = std::make_unique<Scene>(*this, registry_[index].name, index);
  registry_[index].build(*scene);
  return scene;
}

void World::switchTo(std::unique_ptr<Scene> next) {
  destroyScene(*active_);
  active_ = std::move(next);
  active_->loaded_ = true;
  // Over a copy of the roots: an awake may move its root to the persistent scene.
  std::vector<SceneObject*> roots;
  for (std::size_t i = 0; i < active_->rootCount(); ++i) roots.push_back(&active_->root(i));
  // Held over the whole loop, so that a root destroyed by another root's awake is still there to
  // be asked destroyed().
  HookScope scope(*this);
  for (SceneObject* root : roots)
    if (!root->destroyed()) refreshActivation(*root);
}

void World::runSceneSteps() {
  // A built scene becomes done in the routine step of a later frame and replaces the
  // active one at that frame's end, so a waiting routine sees it done once.
  for (auto& load : asyncLoads_) {
    // Staged in frame 5, a scene is done in frame 6 at the earliest; without allowSceneActivation
    // it stays at 0.9.
    if (!load->staged_) {
      load->staged_ = buildScene(load->index_);
      load->progress_ = 0.9f;
    } else if (load->allowSceneActivation && !load->done_) {
      load->done_ = true;
      load->progress_ = 1.0f;
    }
  }
}

// --- routines

RoutineHandle World::startRoutine(Component& owner, Routine routine) {
  if (!routine.valid() || owner.destroyed_ || !owner.object_->activeInHierarchy()) return {};
  auto state = std::make_shared<detail::RoutineState>();
  state->world = this;
  state->owner = &owner;
  // The promise and the resume point are set before the move below, which empties routine.h_. The
  // raw pointer holds because the state owns the coroutine frame.
  routine.h_.promise().state = state.get();
  state->resumePoint = routine.h_;
  state->routine = std::move(routine);
  routines_.push_back(state);
  owner.routines_.push_back(state);
  resume(*state);
  return RoutineHandle(state);
}

void World::stopRoutine(const RoutineHandle& handle) {
  if (handle.state_) stop(*handle.state_);
}

void World::stop(detail::RoutineState& s) {
  if (s.finished && !s.running) {
    if (s.routine.valid()) s.routine = Routine{};
    return;
  }
  s.finished = true;
  if (s.owner) {
    std::erase_if(s.owner->routines_, [&](auto& p) { return p.get() == &s; });
    s.owner = nullptr;
  }
  // A coroutine cannot be destroyed while it executes, so resume() does it once control comes
  // back.
  if (s.running) {
    s.stopAsked = true;  // destroyed as soon as it suspends
    return;
  }
  // Moved out first: destructors in these frames may call stop() again, and then find a finished
  // state with nothing left to destroy.
  Routine frames = std::move(s.routine);
  frames = Routine{};
}

void World::resume(detail::RoutineState& s) {
  s.running = true;
  std::coroutine_handle<> h = s.resumePoint;
  // Cleared before resuming, because the next wait is written during h.resume() and clearing
  // afterwards would erase it.
  s.wait = {};
  h.resume();
  s.running = false;
  if (s.finished || s.stopAsked) {
    s.finished = true;
    if (s.owner) {
      std::erase_if(s.owner->routines_, [&](auto& p) { return p.get() == &s; });
      s.owner = nullptr;
    }
    Routine frames = std::move(s.routine);
    frames = Routine{};
  }
}

std::size_t World::routineCount() const {
  return static_cast<std::size_t>(std::count_if(routines_.begin(), routines_.end(),
                                                 [](auto& s) { return !s->finished; }));
}

void World::runRoutineStep() {
  // Routines started during this step have already run to their first wait and are looked at from
  // the next frame on.
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A copy of the pointer, as resumed code may start routines and move the list's storage.
    std::shared_ptr<detail::RoutineState> s = routines_[i];
    if (s->finished || s->running) continue;
    const detail::Wait& w = s->wait;
    bool ready = false;
    switch (w.kind) {
      // A wait begun by an update in frame 7 meets this step in the same frame; 7 > 7 fails, so it
      // resumes in frame 8.
      case detail::WaitKind::Frame: ready = time_.frameCount > w.frame; break;
      // A microsecond of slack, so that frame times summed in floating point end a wait
      // on the frame whose time is the wait's end.
      case detail::WaitKind::Time: ready = time_.frameCount > w.frame && time_.time >= w.until - 1e-6; break;
      case detail::WaitKind::Until: ready = w.done(); break;
      case detail::WaitKind::EndOfFrame:
      case detail::WaitKind::None: break;
    }
    if (ready) resume(*s);
  }
  std::erase_if(routines_, [](auto& s) { return s->finished && !s->running; });
}

void World::runEndOfFrameStep() {
  // Collected first, so a routine that starts now and waits for the end of a frame gets the next
  // one. The second check is needed because one resumed routine may stop another.
  std::vector<std::shared_ptr<detail::RoutineState>> waiting;
  for (auto& s : routines_)
    if (!s->finished && s->wait.kind == detail::WaitKind::EndOfFrame) waiting.push_back(s);
  for (auto& s : waiting)
    if (!s->finished && !s->running && s->wait.kind == detail::WaitKind::EndOfFrame) resume(*s);
}

// --- the frame

// Whether c takes part in this frame's steps. An object marked for destruction stops at
// once, though it is deleted only at the end of the frame.
bool World::runs(const Component* c) {
  return c && c->live_ && c->started_ && !c->destroyed_ && !c->object_->destroyed_;
}

void World::frame() {
  inFrame_ = true;
  const double now = clock_.now();
  const double real = std::max(0.0, now - lastClock_);
  lastClock_ = now;
  // After a stall of 2 s with a maximum of 0.1, game time advances by 0.1 but realtime by 2.
  const double dt = std::min(real, time_.maximumDeltaTime);
  ++time_.frameCount;
  time_.deltaTime = dt;
  time_.time += dt;
  time_.realtime += real;

  frameStarted.invoke();
  runSceneSteps();

  fixedAccumulator_ += dt;
  // With a fixed step of 0.02 and 0.05 accumulated, two steps run and 0.01 carries over. The small
  // slack keeps rounding from delaying a step that is due.
  while (fixedAccumulator_ + 1e-9 >= time_.fixedDeltaTime) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    const std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = components_[i];
      if (runs(c)) c->fixedUpdate();
    }
  }

  // Taken out of the member, so components enabled by a start() wait for the next frame; until
  // started they get no updates either.
  auto starts = std::move(pendingStarts_);
  pendingStarts_.clear();
  for (Component* c : starts) {
    if (c->live_ && !c->started_ && !c->destroyed_ && !c->object_->destroyed_) {
      c->started_ = true;
      c->start();
    }
  }

  const std::size_t n = components_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (runs(c)) c->update();
  }

  runRoutineStep();
  render.invoke();
  runEndOfFrameStep();
  runDestroyStep();

  // Emptied before switching, so a load requested by the new scene's hooks is kept for the next
  // frame's end.
  std::optional<int> load = std::exchange(pendingLoad_, std::nullopt);
  for (auto it = asyncLoads_.begin(); it != asyncLoads_.end();) {
    if ((*it)->done_) {
      // A direct load wins: an asynchronous scene finished in the same frame is dropped without
      // ever becoming active.
      if (!load) switchTo(std::move((*it)->staged_));
      it = asyncLoads_.erase(it);
    } else {
      ++it;
    }
  }
  if (load) switchTo(buildScene(*load));
  inFrame_ = false;
}

}  // namespace qm
