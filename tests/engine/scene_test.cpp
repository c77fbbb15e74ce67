/*
 * Checks how scenes are registered, loaded and replaced, and when in a frame the switch takes
 * place. The fixture registers two scenes whose build functions each create one object with a
 * probe, so waking, disabling and destroying show in the journal. Loads are then asked for between
 * frames, in the background or inside an update, and the active scene, journal or progress is
 * read.
 */
#include "Probe.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

using ::testing::ElementsAre;

struct Scenes {
  Journal j;  // outlives the world, whose teardown still calls hooks
  FrameDriver d;
  World& w = d.world();
  // Registration order sets the index: Loading is 0 and ARCloud is 1. The builders capture this,
  // so the fixture must not be copied or moved.
  Scenes() {
    w.registerScene("Loading", [this](Scene& s) { s.createObject("loader").addComponent<Probe>(j, "loader"); });
    w.registerScene("ARCloud", [this](Scene& s) { s.createObject("ar").addComponent<Probe>(j, "ar"); });
  }
};

TEST(Scenes, scenesAreFoundByNameAndIndex) {
  Scenes s;
  EXPECT_EQ(s.w.sceneCount(), 2);
  EXPECT_EQ(s.w.sceneIndex("ARCloud"), 1);
  EXPECT_FALSE(s.w.sceneIndex("Missing").has_value());
  EXPECT_FALSE(s.w.loadScene("Missing"));
  EXPECT_FALSE(s.w.loadScene(2));
  EXPECT_TRUE(s.w.loadScene(0));
  EXPECT_EQ(s.w.activeScene().name(), "Loading");
  EXPECT_THAT(s.j, ElementsAre("loader.awake", "loader.onEnable"));
}

TEST(Scenes, loadingASceneReplacesTheActiveOneButKeepsPersistentObjects) {
  Scenes s;
  s.w.loadScene("Loading");
  SceneObject& keep = s.w.createObject("keep");
  keep.addComponent<Probe>(s.j, "keep");
  s.w.dontDestroyOnLoad(keep);
  s.d.runFrames(1);
  s.j.clear();
  s.w.loadScene(1);
  EXPECT_THAT(s.j, ElementsAre("loader.onDisable", "loader.onDestroy", "ar.awake", "ar.onEnable"));
  EXPECT_EQ(s.w.activeScene().name(), "ARCloud");
  // Comparing addresses shows that the same object is kept, not rebuilt.
  EXPECT_EQ(s.w.persistentScene().findObject("keep"), &keep);
  EXPECT_EQ(s.w.findAll<Probe>().size(), 2u);
}

TEST(Scenes, backgroundLoadReportsProgressAndSwitchesAtTheEndOfTheFrameItIsDone) {
  Scenes s;
  s.w.loadScene("Loading");
  auto load = s.w.loadSceneAsync("ARCloud");
  ASSERT_TRUE(load);
  EXPECT_EQ(s.w.loadSceneAsync("Nowhere"), nullptr);
  EXPECT_FLOAT_EQ(load->progress(), 0.0f);

  // Built, but not woken: its objects do nothing until the switch.
  s.d.runFrames(1);
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  EXPECT_FALSE(load->isDone());
  EXPECT_EQ(s.w.find<Probe>()->object().name(), "loader");
  EXPECT_EQ(std::count(s.j.begin(), s.j.end(), "ar.awake"), 0);

  // Seen done by the routines of the frame in which the switch happens.
  bool sawDone = false;
  Probe& loader = *s.w.find<Probe>();
  loader.onUpdate = [&](Probe&) {};
  auto watch = [&]() -> Routine {
    while (!load->isDone()) co_await nextFrame();
    sawDone = true;
  };
  // The loader owns the watcher and goes with the old scene at the switch, so this frame is the
  // watcher's one chance to see the load done.
  loader.startRoutine(watch());
  s.d.runFrames(1);
  EXPECT_TRUE(sawDone);
  EXPECT_TRUE(load->isDone());
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(s.w.activeScene().name(), "ARCloud");
  EXPECT_EQ(s.w.find<Probe>()->object().name(), "ar");
}

TEST(Scenes, heldBackgroundLoadWaitsUntilActivationIsAllowed) {
  Scenes s;
  s.w.loadScene("Loading");
  auto load = s.w.loadSceneAsync("ARCloud");
  // Cleared before the first frame, since a load left free would switch in the second.
  load->allowSceneActivation = false;
  s.d.runFrames(5);
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  EXPECT_EQ(s.w.activeScene().name(), "Loading");
  load->allowSceneActivation = true;
  s.d.runFrames(1);
  EXPECT_EQ(s.w.activeScene().name(), "ARCloud");
}

TEST(Scenes, loadingDuringAFrameHappensAtItsEnd) {
  Scenes s;
  s.w.loadScene("Loading");
  Probe& loader = *s.w.find<Probe>();
  bool updateFinished = false;
  loader.onUpdate = [&](Probe&) {
    // An immediate switch would destroy the loader while its own onUpdate is still running.
    s.w.loadScene("ARCloud");
    updateFinished = true;
  };
  s.d.runFrames(1);
  EXPECT_TRUE(updateFinished);
  EXPECT_EQ(s.w.activeScene().name(), "ARCloud");
}

}  // namespace
}  // namespace qm::test
