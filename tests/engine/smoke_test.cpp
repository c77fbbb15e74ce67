/*
 * Steps a world with one bare object through three frames and checks the frame count.
 */
#include "engine/SceneObject.h"
#include "support/FrameDriver.h"

#include <gtest/gtest.h>

TEST(Smoke, frameRuns) {
  qm::test::FrameDriver d;
  d.world().createObject("a");
  d.runFrames(3);
  EXPECT_EQ(d.world().time().frameCount, 3u);
}
