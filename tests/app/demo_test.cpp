// The demo, as a new user runs it: the whole launch on generated content, twice over the
// same folder.
#include "app/cli/DemoCommand.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm::test {
namespace {

DemoOptions smallDemo(const std::string& out) {
  DemoOptions o;
  o.out = out;
  o.segmentFrames = 60;
  o.tour = false;
  o.cameraWidth = 640;
  o.cameraHeight = 360;
  o.screenWidth = 640;
  o.screenHeight = 360;
  o.quiet = true;
  return o;
}

TEST(Demo, showsEveryKindOfContentOnItsMarkerAndReusesTheCacheTheSecondTime) {
  TempFolder folder;
  const DemoReport first = runDemoScenario(smallDemo(folder.path().string()));
  ASSERT_TRUE(first.error.empty()) << first.error;
  EXPECT_TRUE(first.completed);
  EXPECT_EQ(first.rowsRead, 5);
  EXPECT_EQ(first.targetsMade, 5);
  EXPECT_GE(first.foundEvents, 5);
  EXPECT_EQ(first.markerPictureRequests, 5);
  ASSERT_EQ(first.kinds.size(), 5u);
  for (const DemoKindReport& k : first.kinds) {
    EXPECT_GT(k.shownFrames, 10) << k.kind;
    // The content changes a good part of the marker's pixels in the composed frame.
    EXPECT_GT(k.coverage, 0.25) << k.kind;
    EXPECT_TRUE(std::filesystem::exists(k.screenshot)) << k.kind;
  }
  // The model's link, once from the link button and once from a tap on the model itself.
  EXPECT_EQ(first.openedLinks,
            (std::vector<std::string>{"https://example.org/quillmark/demo", "https://example.org/quillmark/demo"}));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "demo.mp4"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "log.txt"));

  DemoOptions again = smallDemo(folder.path().string());
  again.showMarkers = false;
  const DemoReport second = runDemoScenario(again);
  ASSERT_TRUE(second.error.empty()) << second.error;
  EXPECT_TRUE(second.completed);
  EXPECT_EQ(second.markerPictureRequests, 0);
  EXPECT_EQ(second.targetsMade, 5);
}

}  // namespace
}  // namespace qm::test
