// The desktop services made together: the data folder, the preferences that a normal quit
// keeps, and the camera permission that follows the camera.
#include "engine/World.h"
#include "platform/PreferenceStore.h"
#include "desktop/DesktopPlatform.h"
#include "desktop/camera/StillsFolderSource.h"
#include "support/FrameDriver.h"
#include "support/TempFolder.h"
#include "vision/synthetic/SyntheticCamera.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qm::test {
namespace {

// Every platform made from the same folder shares one data folder, which is how a second one finds
// what the first left behind.
DesktopSettings settingsIn(const TempFolder& folder) {
  DesktopSettings s;
  s.dataFolder = (folder / "data").string();
  s.logToStderr = false;
  return s;
}

TEST(DesktopPlatform, keepsPreferencesSetButNotSavedWhenItEndsNormally) {
  TempFolder folder;
  {
    // The platform lives only in this inner block. Its destruction stands for the normal quit and
    // must write the preference before the second platform reads the same folder.
    auto p = DesktopPlatform::create(settingsIn(folder));
    ASSERT_TRUE(p) << p.error();
    (*p)->bundle().preferences.set("Tutorial", 1);
  }
  auto again = DesktopPlatform::create(settingsIn(folder));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->bundle().preferences.get("Tutorial"), 1);
}

TEST(DesktopPlatform, grantsTheCameraOnlyWhenACameraIsConfiguredAndOpens) {
  TempFolder folder;
  auto p = DesktopPlatform::create(settingsIn(folder));
  ASSERT_TRUE(p);
  FrameDriver driver;
  (*p)->attach(driver.world());
  // Attaching to the world alone configures no camera, so the permission is still refused.
  EXPECT_FALSE((*p)->bundle().device.cameraPermissionGranted());

  (*p)->useCamera(driver.world(), std::make_unique<StillsFolderSource>((folder / "no-such-folder").string()));
  // A source was configured, but its folder does not exist and it cannot open, which must not
  // count as a grant.
  EXPECT_FALSE((*p)->bundle().device.cameraPermissionGranted());

  SyntheticScript script;
  script.frameCount = 3;
  (*p)->useCamera(driver.world(), std::make_unique<SyntheticCamera>(script));
  EXPECT_TRUE((*p)->bundle().device.cameraPermissionGranted());
  ASSERT_NE((*p)->bundle().tracking, nullptr);
  (*p)->bundle().tracking->start();
  // Two frames stay within the three that the script provides, so the camera has not run out when
  // currentFrame() is asked for.
  driver.runFrames(2);
  EXPECT_NE((*p)->tracking()->currentFrame(), nullptr);
  (*p)->releaseTracking();
  EXPECT_EQ((*p)->bundle().tracking, nullptr);
}

TEST(DesktopPlatform, aPreferenceFileThatIsNoDatabaseSaysWhatToDo) {
  TempFolder folder;
  // The folder has to exist first, or the stream below would fail silently and create() would
  // start with a fresh database.
  std::filesystem::create_directories(folder / "data");
  std::ofstream(folder / "data" / "preferences.sqlite") << "not a database";
  auto p = DesktopPlatform::create(settingsIn(folder));
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().find("move the file away"), std::string::npos) << p.error();
}

}  // namespace
}  // namespace qm::test
