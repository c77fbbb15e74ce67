#include "Probe.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

using ::testing::ElementsAre;

TEST(Lifecycle, componentOnActiveObjectWakesAtOnceAndStartsBeforeItsFirstUpdate) {
  Journal j;  // outlives the world, whose teardown still calls hooks
  FrameDriver d;
  SceneObject& o = d.world().createObject("o");
  Probe& p = o.addComponent<Probe>(j, "p");
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable"));
  EXPECT_EQ(p.updates, 0);
  d.runFrames(1);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable", "p.start"));
  EXPECT_EQ(p.updates, 1);
  d.runFrames(2);
  EXPECT_EQ(p.updates, 3);
  d.world().destroy(o);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable", "p.start", "p.onDisable", "p.onDestroy"));
}

TEST(Lifecycle, inactiveObjectDefersAwakeUntilItIsShown) {
  Journal j;
  FrameDriver d;
  SceneObject& parent = d.world().createObject("parent");
  SceneObject& child = parent.createChild("child");
  parent.setActive(false);
  Probe& p = child.addComponent<Probe>(j, "p");
  d.runFrames(2);
  EXPECT_TRUE(j.empty());
  EXPECT_EQ(p.updates, 0);
  parent.setActive(true);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable"));
  d.runFrames(1);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable", "p.start"));
  parent.setActive(false);
  parent.setActive(true);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable", "p.start", "p.onDisable", "p.onEnable"));
  EXPECT_FALSE(p.destroyed());
}

TEST(Lifecycle, disabledComponentWakesButIsNeitherEnabledNorStarted) {
  Journal j;
  FrameDriver d;
  SceneObject& o = d.world().createObject("o");
  o.setActive(false);
  Probe& p = o.addComponent<Probe>(j, "p");
  p.setEnabled(false);
  o.setActive(true);
  d.runFrames(2);
  EXPECT_THAT(j, ElementsAre("p.awake"));
  EXPECT_EQ(p.updates, 0);
  p.setEnabled(true);
  d.runFrames(1);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable", "p.start"));
  EXPECT_EQ(p.updates, 1);
}

TEST(Lifecycle, destroyingDuringUpdateTakesEffectAtTheEndOfTheFrame) {
  Journal j;
  FrameDriver d;
  SceneObject& a = d.world().createObject("a");
  SceneObject& b = d.world().createObject("b");
  Probe& pa = a.addComponent<Probe>(j, "a");
  Probe& pb = b.addComponent<Probe>(j, "b");
  int bUpdates = 0;
  pb.onUpdate = [&](Probe&) { ++bUpdates; };
  pa.onUpdate = [&](Probe&) { d.world().destroy(b); };
  d.runFrames(1);
  // b was marked by a's update: it is not updated in that frame and is gone after it.
  EXPECT_EQ(bUpdates, 0);
  EXPECT_EQ(d.world().activeScene().rootCount(), 1u);
  EXPECT_EQ(j.back(), "b.onDestroy");
  EXPECT_EQ(d.world().find<Probe>(), &pa);
}

TEST(Lifecycle, destroyingAParentDestroysItsChildrenOnce) {
  Journal j;
  FrameDriver d;
  SceneObject& root = d.world().createObject("root");
  SceneObject& child = root.createChild("child");
  child.createChild("grandchild").addComponent<Probe>(j, "g");
  root.addComponent<Probe>(j, "r");
  d.world().destroy(child);
  d.world().destroy(root);
  EXPECT_EQ(std::count(j.begin(), j.end(), "g.onDestroy"), 1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "r.onDestroy"), 1);
  EXPECT_EQ(d.world().activeScene().rootCount(), 0u);
  EXPECT_EQ(d.world().componentCount(), 0u);
}

TEST(Lifecycle, fixedStepsRunEveryTwentyMillisecondsOfFrameTime) {
  Journal j;
  FrameDriver d(0.05);
  Probe& p = d.world().createObject("o").addComponent<Probe>(j, "p");
  d.runFrames(1);  // start runs after the fixed steps of the first frame
  EXPECT_EQ(p.fixedUpdates, 0);
  d.runFrames(4);  // 0.2 s more: ten fixed steps
  EXPECT_EQ(p.fixedUpdates, 10);
}

TEST(Lifecycle, findByTypeSeesOnlyActiveObjectsUnlessAsked) {
  Journal j;
  FrameDriver d;
  SceneObject& hidden = d.world().createObject("hidden");
  Probe& p = hidden.addComponent<Probe>(j, "p");
  hidden.setActive(false);
  EXPECT_EQ(d.world().find<Probe>(), nullptr);
  EXPECT_EQ(d.world().find<Probe>(true), &p);
  hidden.setActive(true);
  EXPECT_EQ(d.world().find<Probe>(), &p);
  EXPECT_EQ(d.world().findAll<Component>().size(), 1u);
}

}  // namespace
}  // namespace qm::test
