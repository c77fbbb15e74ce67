// The content's fade on the frame clock: in over a few frames once found, out in place
// while the target is still placed from the frames, and gone in the very frame its target
// is only remembered or lost.
#include "content/ContentFade.h"
#include "engine/Opacity.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "platform/TrackingEngine.h"
#include "support/FrameDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace qm::test {
namespace {

constexpr double kFrame = 1.0 / 30;

struct ContentFadeOnItsTarget : ::testing::Test {
  // Declared first because members are initialised in declaration order and the references below
  // come out of this driver's world.
  FrameDriver driver{kFrame};
  SceneObject& target = driver.world().createObject("Target");
  ImageTarget& status = target.addComponent<ImageTarget>();
  SceneObject& content = driver.world().createObject("ARContent");
  ContentFade& fade = driver.world().createObject("Fade").addComponent<ContentFade>();
  int unloads = 0;

  ContentFadeOnItsTarget() {
    content.setParent(&target, false);
    content.addComponent<Image>();
    fade.ARContent = &content;
  }
  float drawn() { return opacityOf(content); }
  // Seven frames last 7/30 s, about 0.233 s, so the 0.2 s allowed for the fade in has passed
  // before the alpha is checked. It returns void because the ASSERT_ macros can only stand in a
  // void function.
  void foundAndWhole() {
    status.reportStatus(TrackingStatus::Tracked);
    fade.fadeIn();
    driver.runFrames(7);
    ASSERT_FLOAT_EQ(drawn(), 1);
  }
  std::function<void()> unload() {
    return [this] { ++unloads; };
  }
};

TEST_F(ContentFadeOnItsTarget, fadesInOverAFewFramesWithinAFifthOfASecond) {
  status.reportStatus(TrackingStatus::Tracked);
  fade.fadeIn();
  std::vector<float> alphas;
  for (int f = 0; f < 8; ++f) {
    driver.runFrames(1);
    alphas.push_back(drawn());
  }
  EXPECT_GT(alphas[0], 0);
  EXPECT_LT(alphas[0], 0.5f);
  for (std::size_t i = 1; i < alphas.size(); ++i) EXPECT_GE(alphas[i], alphas[i - 1]);
  const auto whole = std::find(alphas.begin(), alphas.end(), 1.0f);
  ASSERT_NE(whole, alphas.end());
  // The index counts from zero, so one is added to get frames: whole at index 5 means six frames,
  // which is 0.2 s. The 1e-6 absorbs rounding, so six frames still pass and seven do not.
  EXPECT_LE(static_cast<double>(whole - alphas.begin() + 1) * kFrame, 0.2 + 1e-6);
}

TEST_F(ContentFadeOnItsTarget, leavesARememberedPoseAtOnceAndFadesInAgainWhenTheFramesFindIt) {
  foundAndWhole();
  status.reportStatus(TrackingStatus::Extended);
  driver.runFrames(1);
  EXPECT_EQ(drawn(), 0);
  // fadeIn() is not called a second time: the tracked status alone has to bring the content back,
  // and again over several frames.
  status.reportStatus(TrackingStatus::Tracked);
  driver.runFrames(1);
  EXPECT_GT(drawn(), 0);
  EXPECT_LT(drawn(), 1);
  driver.runFrames(6);
  EXPECT_EQ(drawn(), 1);
}

struct LostCase {
  const char* name;
  TrackingStatus whenLost;    // the target's status as the lost comes
  TrackingStatus afterFrames; // its status from the third frame of the fade on
  int framesToUnload;         // 0: unloaded as the lost comes
};

class ContentFadeOut : public ContentFadeOnItsTarget, public ::testing::WithParamInterface<LostCase> {};

TEST_P(ContentFadeOut, fadesOutInPlaceOnlyWhileTheTargetIsPlacedFromTheFrames) {
  const LostCase& c = GetParam();
  foundAndWhole();
  status.reportStatus(c.whenLost);
  fade.fadeOut(unload());
  int frames = 0;
  float last = drawn();
  // The limit of 30 frames, one second, turns a fade that never unloads into a failed check
  // instead of an endless loop.
  while (unloads == 0 && frames < 30) {
    // Two frames have run at this point, so the third is the first to see the new status. That is
    // why goneMidFade expects its unload at 3.
    if (frames == 2) status.reportStatus(c.afterFrames);
    driver.runFrames(1);
    ++frames;
    if (unloads == 0) {
      EXPECT_LT(drawn(), last) << "frame " << frames;
      last = drawn();
    }
  }
  EXPECT_EQ(unloads, 1);
  // Without an unload this compares -1, which no case expects, rather than the frame count at
  // which the loop gave up.
  EXPECT_EQ(unloads ? frames : -1, c.framesToUnload);
  EXPECT_EQ(drawn(), 0);
  driver.runFrames(3);
  EXPECT_EQ(unloads, 1) << "unloaded twice";
}

// A fade of 0.15 s spans 4.5 frames, so it ends within the fifth. The cases with 0 need the
// callback to run inside fadeOut() itself, before a frame is driven.
INSTANTIATE_TEST_SUITE_P(
    Lost, ContentFadeOut,
    ::testing::Values(
        // 0.15 s of fade at 30 frames a second.
        LostCase{"stillTracked", TrackingStatus::Tracked, TrackingStatus::Tracked, 5},
        LostCase{"heldWeakly", TrackingStatus::Limited, TrackingStatus::Limited, 5},
        LostCase{"remembered", TrackingStatus::Extended, TrackingStatus::Extended, 0},
        LostCase{"gone", TrackingStatus::NoPose, TrackingStatus::NoPose, 0},
        LostCase{"goneMidFade", TrackingStatus::Tracked, TrackingStatus::NoPose, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentFadeOnItsTarget, newContentDropsAFadeOutUnderWay) {
  foundAndWhole();
  fade.fadeOut(unload());
  driver.runFrames(2);
  fade.fadeIn();
  // Ten frames outlast the five of a whole fade out, so a callback still pending from the dropped
  // one would have run by now.
  driver.runFrames(10);
  EXPECT_EQ(unloads, 0);
  EXPECT_EQ(drawn(), 1);
}

}  // namespace
}  // namespace qm::test
