// What the desktop device tells of the machine, of its window's orientation, and how it
// hands keeping the screen awake to the window.
#include "desktop/device/DesktopDevice.h"

#include "platform/Log.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A machine whose system files live in a temporary folder. The constructor only names the paths,
// so a file is missing until a test writes it. The log must stay declared before capture, which is
// initialised from it.
struct Machine {
  Machine() {
    paths.productName = (folder / "product_name").string();
    paths.osRelease = (folder / "os-release").string();
    paths.memInfo = (folder / "meminfo").string();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // device reads it.
  void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  TempFolder folder;
  DesktopDevice::Paths paths;
  DebugLog log;
  LogCapture capture{log};
};

TEST(DesktopDeviceFacts, readsTheProductNameTheSystemsNameAndVersionAndTheMemoryInMegabytes) {
  Machine m;
  // The kernel ends this file with a newline, which must not become part of the model name.
  m.write(m.paths.productName, "ThinkStation P3 Tower\n");
  m.write(m.paths.osRelease,
          "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
          "VERSION=\"12 (bookworm)\"\nID=debian\n");
  m.write(m.paths.memInfo, "MemTotal:       32605440 kB\nMemFree:         1234567 kB\n");
  const DeviceFacts facts = DesktopDevice(m.log, m.paths).deviceFacts();
  EXPECT_EQ(facts.model, "ThinkStation P3 Tower");
  EXPECT_EQ(facts.operatingSystem, "Debian GNU/Linux 12 (bookworm)");
  // The kernel counts in units of 1024 bytes: 32605440 / 1024 = 31841.25, and the fraction is
  // dropped.
  EXPECT_EQ(facts.systemMemoryMB, 31841);
  EXPECT_TRUE(m.capture.lines().empty());
}

TEST(DesktopDeviceFacts, whatCannotBeReadIsUnknownWithALineSayingWhy) {
  Machine m;  // none of the files exist
  const DeviceFacts facts = DesktopDevice(m.log, m.paths).deviceFacts();
  EXPECT_EQ(facts.model, "Unknown");
  EXPECT_THAT(facts.operatingSystem, StartsWith("Linux "));  // the kernel still tells
  EXPECT_EQ(facts.systemMemoryMB, 0);
  // ElementsAre fixes both number and order: one line each for model, system and memory. The
  // system's line is matched in part only, since the kernel name it falls back on differs between
  // machines.
  EXPECT_THAT(m.capture.lines(),
              ElementsAre("Cannot read the device model from " + m.paths.productName + "; it is reported as Unknown",
                          HasSubstr("Cannot read the operating system's name from " + m.paths.osRelease),
                          "Cannot read the memory size from " + m.paths.memInfo + "; it is reported as 0 MB"));
}

// Uses the default paths on whatever machine runs the tests, so only loose checks are possible. A
// model of "Unknown" passes as well, because it is not empty.
TEST(DesktopDeviceFacts, theRealMachineTellsAtLeastItsSystemAndMemory) {
  DebugLog log;
  const DeviceFacts facts = DesktopDevice(log).deviceFacts();
  EXPECT_FALSE(facts.model.empty());
  EXPECT_FALSE(facts.operatingSystem.empty());
  EXPECT_GT(facts.systemMemoryMB, 0);
}

struct OsReleaseCase {
  const char* name;
  const char* text;
  const char* expected;
};

class OsRelease : public ::testing::TestWithParam<OsReleaseCase> {};

// osReleaseName() works on the text alone, so these cases need neither files nor a log.
TEST_P(OsRelease, namesTheSystemAndItsVersionAsTheFileQuotesThem) {
  EXPECT_EQ(osReleaseName(GetParam().text), GetParam().expected);
}

// The cases fix the order of preference: VERSION follows NAME if present, otherwise VERSION_ID
// does, and NAME stands alone without either. PRETTY_NAME is enough when there is no NAME, and a
// file with none of these gives an empty string. Double, single and no quotes are accepted, and an
// escaped quote loses its backslash.
INSTANTIATE_TEST_SUITE_P(
    Files, OsRelease,
    ::testing::Values(OsReleaseCase{"nameAndVersion", "NAME=\"Ubuntu\"\nVERSION=\"24.04 LTS (Noble Numbat)\"\n",
                                    "Ubuntu 24.04 LTS (Noble Numbat)"},
                      OsReleaseCase{"versionIdWithoutVersion", "NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
                      OsReleaseCase{"rollingWithoutAVersion", "NAME='Arch Linux'\nBUILD_ID=rolling\n", "Arch Linux"},
                      OsReleaseCase{"onlyAPrettyName", "PRETTY_NAME=\"Some OS 3\"\n", "Some OS 3"},
                      OsReleaseCase{"escapedQuotes", "NAME=\"My \\\"Own\\\" OS\"\nVERSION_ID=\"1\"\n", "My \"Own\" OS 1"},
                      OsReleaseCase{"commentsAndBlankLines", "# made by hand\n\nNAME=Gentoo\n", "Gentoo"},
                      OsReleaseCase{"nothingUseful", "ID=x\n", ""}),
    caseName);

struct ScreenCase {
  const char* name;
  ScreenSize size;
  ScreenOrientation screen;
  DeviceOrientation held;
};

class WindowOrientation : public ::testing::TestWithParam<ScreenCase> {};

// One size decides both answers: how the screen is turned and how the device is held.
TEST_P(WindowOrientation, tallerThanWideIsPortraitAndAnySizedRestLandscapeLeft) {
  DebugLog log;
  DesktopDevice device(log);
  device.setScreenSize(GetParam().size);
  EXPECT_EQ(device.screenOrientation(), GetParam().screen);
  EXPECT_EQ(device.deviceOrientation(), GetParam().held);
}

// The boundary lies just above square: 900 by 900 is landscape, 900 by 901 is portrait. The case
// without width is taller than wide and would count as portrait if a size with a zero side were
// not sorted out first.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowOrientation,
    ::testing::Values(ScreenCase{"portrait", {1080, 1920}, ScreenOrientation::Portrait, DeviceOrientation::Portrait},
                      ScreenCase{"landscape", {1920, 1080}, ScreenOrientation::LandscapeLeft, DeviceOrientation::LandscapeLeft},
                      ScreenCase{"square", {900, 900}, ScreenOrientation::LandscapeLeft, DeviceOrientation::LandscapeLeft},
                      ScreenCase{"onePixelTaller", {900, 901}, ScreenOrientation::Portrait, DeviceOrientation::Portrait},
                      ScreenCase{"noSizeYet", {0, 0}, ScreenOrientation::Unknown, DeviceOrientation::Unknown},
                      ScreenCase{"noWidth", {0, 600}, ScreenOrientation::Unknown, DeviceOrientation::Unknown}),
    caseName);

TEST(DesktopDeviceSleep, keepsTheTimeoutAndHandsEachChangeToTheWindow) {
  DebugLog log;
  DesktopDevice device(log);
  EXPECT_EQ(device.sleepTimeout(), SleepTimeout::SystemSetting);
  device.setSleepTimeout(SleepTimeout::NeverSleep);  // before the window is there
  EXPECT_EQ(device.sleepTimeout(), SleepTimeout::NeverSleep);
  std::vector<SleepTimeout> handed;
  // Setting the handler does not hand over the value kept so far: the list checked below holds
  // just the two later changes, not the earlier NeverSleep.
  device.setSleepHandler([&](SleepTimeout t) { handed.push_back(t); });
  // Goes back to the system setting first, so that each of the two calls really changes the value.
  device.setSleepTimeout(SleepTimeout::SystemSetting);
  device.setSleepTimeout(SleepTimeout::NeverSleep);
  EXPECT_THAT(handed, ElementsAre(SleepTimeout::SystemSetting, SleepTimeout::NeverSleep));
  EXPECT_EQ(device.sleepTimeout(), SleepTimeout::NeverSleep);
}

}  // namespace
}  // namespace qm::test
