/*
 * Checks when the engine calls a component's hooks and when an object counts as active. Each test
 * builds a small tree in the world of a FrameDriver, attaches probes that write their hook calls
 * into a journal, then changes the tree or runs frames and compares the journal and the probes'
 * counters with what is expected. The parameterised test at the end applies a table of changes to
 * one three-level branch and checks its leaf. A journal is declared ahead of its driver so that it
 * is destroyed after it.
 */
#include "Probe.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "support/CaseName.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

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
  // Updates are counted but not journalled, so more frames raise the counter from 1 to 3 and leave
  // the journal as it was.
  d.runFrames(2);
  EXPECT_EQ(p.updates, 3);
  // Outside a frame, destroy acts at once: both closing hooks are in the journal without another
  // frame.
  d.world().destroy(o);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable", "p.start", "p.onDisable", "p.onDestroy"));
}

TEST(Lifecycle, inactiveObjectDefersAwakeUntilItIsShown) {
  Journal j;
  FrameDriver d;
  SceneObject& parent = d.world().createObject("parent");
  SceneObject& child = parent.createChild("child");
  // Hidden before the probe is added. The child's own flag stays on, so it is the parent alone
  // that holds back awake.
  parent.setActive(false);
  Probe& p = child.addComponent<Probe>(j, "p");
  d.runFrames(2);
  EXPECT_TRUE(j.empty());
  EXPECT_EQ(p.updates, 0);
  // Showing the parent wakes the probe inside this call; start still waits for the next frame.
  parent.setActive(true);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable"));
  d.runFrames(1);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable", "p.start"));
  // A second hide and show repeats only onDisable and onEnable. Awake and start happen once in a
  // component's life.
  parent.setActive(false);
  parent.setActive(true);
  EXPECT_THAT(j, ElementsAre("p.awake", "p.onEnable", "p.start", "p.onDisable", "p.onEnable"));
  EXPECT_FALSE(p.destroyed());
}

TEST(Lifecycle, disabledComponentWakesButIsNeitherEnabledNorStarted) {
  Journal j;
  FrameDriver d;
  SceneObject& o = d.world().createObject("o");
  // The object is hidden first so that the probe can be disabled before it wakes. On an active
  // object addComponent would already have called onEnable.
  o.setActive(false);
  Probe& p = o.addComponent<Probe>(j, "p");
  p.setEnabled(false);
  o.setActive(true);
  d.runFrames(2);
  EXPECT_THAT(j, ElementsAre("p.awake"));
  EXPECT_EQ(p.updates, 0);
  // Awake is not repeated here: the late enabling adds onEnable, and the next frame adds start
  // ahead of the first update.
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
  // This relies on a being updated before b; in the other order b would have counted one update
  // before it was marked.
  pa.onUpdate = [&](Probe&) { d.world().destroy(b); };
  d.runFrames(1);
  // b was marked by a's update: it is not updated in that frame and is gone after it.
  EXPECT_EQ(bUpdates, 0);
  EXPECT_EQ(d.world().activeScene().rootCount(), 1u);
  // The hook was called inside runFrames, so the removal belongs to the frame itself and needs no
  // later one.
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
  // The child goes first and takes the grandchild's probe with it. Destroying the root afterwards
  // must not reach that probe again, or its count would be 2.
  d.world().destroy(child);
  d.world().destroy(root);
  EXPECT_EQ(std::count(j.begin(), j.end(), "g.onDestroy"), 1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "r.onDestroy"), 1);
  EXPECT_EQ(d.world().activeScene().rootCount(), 0u);
  EXPECT_EQ(d.world().componentCount(), 0u);
}

TEST(Lifecycle, fixedStepsRunEveryTwentyMillisecondsOfFrameTime) {
  Journal j;
  // Frames of 0.05 s do not divide evenly into 0.02 s steps. The first frame has room for two
  // steps and leaves 0.01 s; four more frames make 0.21 s, which is ten steps with 0.01 s left
  // again.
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
  // Asking for the base type also matches the derived Probe. The count of 1 shows that nothing
  // else on the object is listed as a Component.
  EXPECT_EQ(d.world().findAll<Component>().size(), 1u);
}

// A branch top / middle / leaf with a probe on the leaf, a shown object beside it and a
// hidden one; each case changes the tree and says whether the leaf is then active.
struct Branch {
  // Members are initialised in this order and the later ones use the earlier ones, so they cannot
  // be rearranged freely. Destruction runs backwards, which ends the world before the journal.
  Journal j;
  FrameDriver d;
  SceneObject& top = d.world().createObject("top");
  SceneObject& middle = top.createChild("middle");
  SceneObject& leaf = middle.createChild("leaf");
  SceneObject& shown = d.world().createObject("shown");
  SceneObject& hidden = d.world().createObject("hidden");
  Probe& probe = leaf.addComponent<Probe>(j, "leaf");
  Branch() { hidden.setActive(false); }
};

struct BranchCase {
  const char* name;
  std::function<void(Branch&)> change;
  // Expected of the leaf, of its probe and of a child created after the change.
  bool leafActive;
};

class ActiveBranch : public ::testing::TestWithParam<BranchCase> {};

TEST_P(ActiveBranch, anObjectIsActiveWhenItAndEveryParentAreAfterAnyChangeToItsBranch) {
  Branch b;
  GetParam().change(b);
  EXPECT_EQ(b.leaf.activeInHierarchy(), GetParam().leafActive);
  EXPECT_EQ(b.probe.isActiveAndEnabled(), GetParam().leafActive) << "the leaf's component follows its object";
  SceneObject& added = b.leaf.createChild("added");
  EXPECT_EQ(added.activeInHierarchy(), GetParam().leafActive) << "a child made afterwards takes its parent's state";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ActiveBranch,
    ::testing::Values(BranchCase{"none", [](Branch&) {}, true},
                      BranchCase{"topHidden", [](Branch& b) { b.top.setActive(false); }, false},
                      BranchCase{"topHiddenAndShownAgain",
                                 [](Branch& b) {
                                   // Hiding top leaves the own flags of middle and leaf on, so
                                   // showing it again brings the whole branch back.
                                   b.top.setActive(false);
                                   b.top.setActive(true);
                                 },
                                 true},
                      BranchCase{"middleHiddenThenTopHiddenAndShown",
                                 [](Branch& b) {
                                   // Here middle's own flag is off, and showing top does not turn
                                   // it on again.
                                   b.middle.setActive(false);
                                   b.top.setActive(false);
                                   b.top.setActive(true);
                                 },
                                 false},
                      BranchCase{"movedUnderAHiddenObject", [](Branch& b) { b.middle.setParent(&b.hidden); }, false},
                      BranchCase{"movedOutOfAHiddenBranchToTheRoot",
                                 [](Branch& b) {
                                   b.top.setActive(false);
                                   // As a root the leaf depends on its own flag alone, which was
                                   // never turned off.
                                   b.leaf.setParent(nullptr);
                                 },
                                 true},
                      BranchCase{"movedFromAHiddenBranchUnderAShownObject",
                                 [](Branch& b) {
                                   b.top.setActive(false);
                                   // The leaf is not moved itself; it must follow when its parent
                                   // gets a shown ancestor.
                                   b.middle.setParent(&b.shown);
                                 },
                                 true},
                      BranchCase{"hiddenBranchKeptAcrossScenes",
                                 [](Branch& b) {
                                   b.top.setActive(false);
                                   // Keeping the leaf across scenes must not make it active while
                                   // it comes from a hidden branch.
                                   b.d.world().dontDestroyOnLoad(b.leaf);
                                 },
                                 false},
                      BranchCase{"hiddenObjectShownWithTheBranchMovedUnderIt",
                                 [](Branch& b) {
                                   // The move comes first, so showing the new parent has to reach
                                   // objects that joined it later.
                                   b.middle.setParent(&b.hidden);
                                   b.hidden.setActive(true);
                                 },
                                 true}),
    caseName);

}  // namespace
}  // namespace qm::test
