/*
 * Checks that a World holds at most one instance of a singleton component, through scene loads,
 * duplicates, destruction and the end of the World itself. The lower-case instance() only looks
 * and may give null, while Instance() finds a loaded one or makes one. On waking, the instance
 * moves to the persistent scene unless it is marked destroyable, and a duplicate destroys its own
 * object. Small components count how often they wake, which shows whether the right ones were set
 * up and whether their neighbours were left alone.
 */
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/Singleton.h"
#include "support/CaseName.h"
#include "support/FrameDriver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm::test {
namespace {

class Registry : public Singleton<Registry> {
 public:
  int wakes = 0;  // the work after the base's creation step

 protected:
  void awake() override {
    // The base has to go first: it settles whether this component is the instance, and
    // isInstance() depends on that.
    Singleton::awake();
    // A duplicate stops here, so the work below is done by the accepted instance alone.
    if (!isInstance()) return;
    ++wakes;
  }
};

// A type that is made destroyable by itself, so that even one Instance() makes goes with
// its scene.
class SceneBound : public Singleton<SceneBound> {
 public:
  // Set in the constructor because an object made by Instance() wakes before the caller could
  // reach the flag.
  SceneBound() { destroyable = true; }
};

// Has no part in the singleton; its count shows whether other objects in a scene still wake
// exactly once.
class Neighbour : public Component {
 public:
  int wakes = 0;

 protected:
  void awake() override { ++wakes; }
};

// Passing true includes components on hidden objects, so a leftover duplicate cannot escape the
// count by being inactive.
std::size_t registries(const World& w) { return w.findAll<Registry>(true).size(); }

TEST(Singleton, instanceWhenNoneIsLoadedIsMadeOnARootObjectNamedAfterItsType) {
  FrameDriver d;
  World& w = d.world();
  EXPECT_EQ(Registry::instance(w), nullptr);
  Registry& r = Registry::Instance(w);
  EXPECT_EQ(r.object().name(), "Registry");
  EXPECT_EQ(r.object().parent(), nullptr);
  EXPECT_EQ(&r.object().scene(), &w.persistentScene());
  EXPECT_EQ(Registry::instance(w), &r);
  EXPECT_EQ(&Registry::Instance(w), &r);
  // The frame gives a second creation or a second wake the chance to show up.
  d.runFrames(1);
  EXPECT_EQ(&Registry::Instance(w), &r);
  EXPECT_EQ(registries(w), 1u);
  EXPECT_EQ(r.wakes, 1);
}

TEST(Singleton, instanceTakesOneAlreadyLoadedEvenOnAHiddenObject) {
  FrameDriver d;
  World& w = d.world();
  SceneObject& menu = w.createObject("menu");
  menu.setActive(false);
  Registry& existing = menu.addComponent<Registry>();

  EXPECT_EQ(&Registry::Instance(w), &existing);
  EXPECT_EQ(registries(w), 1u);
  // Instance() registers the component without waking it; its object is still hidden.
  EXPECT_EQ(existing.wakes, 0);
  // Registered before it woke, it is no duplicate of itself when it does.
  menu.setActive(true);
  EXPECT_EQ(existing.wakes, 1);
  EXPECT_FALSE(menu.destroyed());
  EXPECT_EQ(&menu.scene(), &w.persistentScene());
  EXPECT_EQ(Registry::instance(w), &existing);
}

struct LoadCase {
  const char* name;
  bool fromAFrame;  // loadScene asked inside a frame, applied at its end
};

// Every test on this fixture runs twice, once with each way of loading.
class SingletonAcrossScenes : public ::testing::TestWithParam<LoadCase> {
 protected:
  SingletonAcrossScenes() {
    w.registerScene("First", [](Scene& s) {
      s.createObject("first").addComponent<Registry>();
      s.createObject("firstNeighbour").addComponent<Neighbour>();
    });
    w.registerScene("Second", [](Scene& s) {
      SceneObject& second = s.createObject("second");
      // The duplicate has a child below it and a neighbour beside it: the child must go with it,
      // the neighbour must not.
      second.addComponent<Registry>();
      second.createChild("secondChild").addComponent<Neighbour>();
      s.createObject("secondNeighbour").addComponent<Neighbour>();
    });
    w.registerScene("Transient", [](Scene& s) {
      auto& r = s.createObject("transient").addComponent<Registry>();
      // Set before the scene wakes, which is when the instance would otherwise be moved to the
      // persistent scene.
      r.destroyable = true;
    });
    w.registerScene("Empty", [](Scene&) {});
  }

  void load(const std::string& scene) {
    if (!GetParam().fromAFrame) {
      ASSERT_TRUE(w.loadScene(scene));
      return;
    }
    // The listener is removed after one frame, or the next frame would ask for the same load
    // again. It refers to the parameter, which outlives it for that reason.
    const ListenerId id = w.frameStarted.addListener([&] { w.loadScene(scene); });
    d.runFrames(1);
    w.frameStarted.removeListener(id);
    d.runFrames(1);  // what the switch marked is destroyed at the end of the next frame
  }

  FrameDriver d;
  World& w = d.world();
};

TEST_P(SingletonAcrossScenes, instanceSurvivesASceneLoadAndTheRestOfItsSceneStillWakes) {
  load("First");
  // Held across the next load on purpose: the same object must still be there, not an equal one
  // made anew.
  Registry* r = Registry::instance(w);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->object().name(), "first");
  // Moving itself out of the scene being woken must not cost its neighbour its awake.
  ASSERT_NE(w.activeScene().findObject("firstNeighbour"), nullptr);
  EXPECT_EQ(w.activeScene().findObject("firstNeighbour")->getComponent<Neighbour>()->wakes, 1);

  load("Empty");
  EXPECT_EQ(Registry::instance(w), r);
  EXPECT_EQ(&Registry::Instance(w), r);
  EXPECT_EQ(&r->object().scene(), &w.persistentScene());
  EXPECT_TRUE(r->isActiveAndEnabled());
  EXPECT_EQ(r->wakes, 1);
}

TEST_P(SingletonAcrossScenes, secondOneInALaterSceneDestroysItsOwnObjectOnly) {
  load("First");
  Registry* r = Registry::instance(w);
  load("Second");
  EXPECT_EQ(Registry::instance(w), r);
  // The count includes hidden components, so the duplicate is really gone and not just switched
  // off.
  EXPECT_EQ(registries(w), 1u);
  EXPECT_EQ(r->wakes, 1);
  EXPECT_EQ(w.activeScene().findObject("second"), nullptr);
  EXPECT_EQ(w.activeScene().findObject("secondChild"), nullptr);
  SceneObject* neighbour = w.activeScene().findObject("secondNeighbour");
  ASSERT_NE(neighbour, nullptr);
  EXPECT_EQ(neighbour->getComponent<Neighbour>()->wakes, 1);
  EXPECT_TRUE(neighbour->activeInHierarchy());
}

TEST_P(SingletonAcrossScenes, destroyableInstanceGoesWithItsSceneAndTheNextIsMadeAfresh) {
  load("Transient");
  Registry* r = Registry::instance(w);
  ASSERT_NE(r, nullptr);
  // A destroyable instance stays in the scene that built it, which is why loading Empty removes
  // it.
  EXPECT_EQ(&r->object().scene(), &w.activeScene());
  load("Empty");
  EXPECT_EQ(Registry::instance(w), nullptr);
  EXPECT_EQ(registries(w), 0u);

  Registry& fresh = Registry::Instance(w);
  EXPECT_EQ(fresh.object().name(), "Registry");
  EXPECT_EQ(registries(w), 1u);
}

INSTANTIATE_TEST_SUITE_P(Loads, SingletonAcrossScenes,
                         ::testing::Values(LoadCase{"betweenFrames", false}, LoadCase{"fromInsideAFrame", true}),
                         caseName);

TEST(Singleton, instanceMadeOfADestroyableTypeStaysInTheActiveScene) {
  FrameDriver d;
  World& w = d.world();
  w.registerScene("Empty", [](Scene&) {});
  SceneBound& b = SceneBound::Instance(w);
  EXPECT_EQ(b.object().name(), "SceneBound");
  EXPECT_EQ(&b.object().scene(), &w.activeScene());
  // Takes b with it, so the reference must not be used below this line.
  w.loadScene("Empty");
  EXPECT_EQ(SceneBound::instance(w), nullptr);
  EXPECT_TRUE(w.findAll<SceneBound>(true).empty());
}

TEST(Singleton, instanceDestroyedInAFrameIsReplacedAtOnceNotTakenForTheOriginal) {
  FrameDriver d;
  World& w = d.world();
  Registry& old = Registry::Instance(w);
  Registry* replacement = nullptr;
  // Inside a frame the old object is only marked and goes at the frame's end, so it still exists
  // when Instance() searches. The search has to pass over it, or the replacement would be an
  // object about to disappear.
  const ListenerId id = w.frameStarted.addListener([&] {
    w.destroy(old.object());
    EXPECT_EQ(Registry::instance(w), nullptr);
    replacement = &Registry::Instance(w);
  });
  d.runFrames(1);
  w.frameStarted.removeListener(id);

  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(Registry::instance(w), replacement);
  EXPECT_EQ(registries(w), 1u);
  EXPECT_EQ(replacement->wakes, 1);
  EXPECT_FALSE(replacement->object().destroyed());
}

TEST(Singleton, eachWorldKeepsItsOwnAndATornDownWorldLeavesNoneBehind) {
  // Held in an optional so that the World can be destroyed and another built in its place while
  // second lives on.
  std::optional<FrameDriver> first;
  first.emplace();
  FrameDriver second;
  Registry& a = Registry::Instance(first->world());
  Registry& b = Registry::Instance(second.world());
  EXPECT_NE(&a, &b);
  EXPECT_EQ(Registry::instance(second.world()), &b);

  // The same storage, so the next World has the old one's address.
  first.reset();
  first.emplace();
  // An entry left under the old World's address would be found here and point at a destroyed
  // component.
  EXPECT_EQ(Registry::instance(first->world()), nullptr);
  EXPECT_EQ(Registry::instance(second.world()), &b);
  Registry& c = Registry::Instance(first->world());
  EXPECT_EQ(c.wakes, 1);
  EXPECT_EQ(registries(first->world()), 1u);
}

}  // namespace
}  // namespace qm::test
