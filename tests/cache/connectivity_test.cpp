// The periodic connectivity check, the retry control and the progress indicators.
#include "support/launch/LaunchScene.h"
#include "cache/CacheNaming.h"
#include "cache/TrackerLoaderAndDispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Steps an offline launch scene through time to see when the no-connection panel appears, then
// checks the retry and link controls, the progress texts and the names given to cached files. The
// Connectivity fixture goes offline and runs one frame, so its tests begin after the first check.
// They hide the panel by hand and advance the clock: if it is up again, a check ran in between.
// platform and server are declared before the scene because it is built from them.
// RecordingDispatch replaces the content dispatcher and counts its calls, while the progress and
// cache name tests need no scene.
struct Connectivity : ::testing::Test {
  TestPlatform platform;
  LoopbackServer server;
  LaunchScene s{platform, server};
  const LogCapture& log() const { return platform.capture; }
  Connectivity() {
    platform.device->online = false;
    s.driver.runFrames(1);  // starts: the first check shows the panel at once
  }
};

TEST_F(Connectivity, theCheckingWindowOpensAfterTenQuietSecondsAndLastsTwo) {
  ASSERT_TRUE(s.noInternet->activeSelf());
  s.noInternet->setActive(false);
  s.driver.runFor(9.9);
  EXPECT_FALSE(s.noInternet->activeSelf()) << "quiet before ten seconds";
  // 9.9 + 0.2 = 10.1 seconds, just past the opening of the window.
  s.driver.runFor(0.2);
  EXPECT_TRUE(s.noInternet->activeSelf()) << "the window is open";

  // Inside the window a hidden panel comes back on every frame.
  s.noInternet->setActive(false);
  s.driver.runFrames(1);
  EXPECT_TRUE(s.noInternet->activeSelf());

  // After the window the timer restarts: the next window is ten seconds later.
  s.driver.runFor(2.0);
  // Counted from the start, the window ran from 10 to 12 seconds and the clock is now a little
  // past 12.1. Another 9.5 gives about 21.6, still quiet, and 0.6 more gives about 22.2, past the
  // next opening at 22.
  s.noInternet->setActive(false);
  s.driver.runFor(9.5);
  EXPECT_FALSE(s.noInternet->activeSelf());
  s.driver.runFor(0.6);
  EXPECT_TRUE(s.noInternet->activeSelf());
}

TEST_F(Connectivity, resettingTheTimerInsideTheWindowClosesItAtOnce) {
  s.noInternet->setActive(false);
  s.driver.runFor(10.1);
  ASSERT_TRUE(s.noInternet->activeSelf());
  // The clock stands at about 10.1 seconds, inside the window, where a hidden panel would return
  // on the next frame. After the reset a full ten seconds must pass: 9.8 is quiet, 9.8 + 0.3 =
  // 10.1 is not.
  s.checker->resetTime();
  s.noInternet->setActive(false);
  s.driver.runFor(9.8);
  EXPECT_FALSE(s.noInternet->activeSelf());
  s.driver.runFor(0.3);
  EXPECT_TRUE(s.noInternet->activeSelf());
}

TEST_F(Connectivity, comingOnlineHidesThePanelAtTheNextCheck) {
  platform.device->online = true;
  s.connection->CheckInternet();
  EXPECT_FALSE(s.noInternet->activeSelf());
  EXPECT_TRUE(log().contains("Disable No Internet Connection Panel. Check internet connection!"));
}

TEST_F(Connectivity, aTableWithRowsSwitchesTheCheckerOffEvenOffline) {
  // A single default row is enough, since the checker depends on the table having rows and not on
  // what they hold.
  s.loader->markers.resize(1);
  s.connection->CheckInternet();
  EXPECT_FALSE(s.checker->enabled());
  s.noInternet->setActive(false);
  // Longer than a whole quiet period and its window, 10 + 2 = 12 seconds, so a checker still
  // running would have shown the panel.
  s.driver.runFor(13);
  EXPECT_FALSE(s.noInternet->activeSelf());
}

// The retry control asks the content dispatcher to dispatch the last marker again.
class RecordingDispatch : public Component, public ContentDispatch {
 public:
  int repeats = 0;
  std::string link;
  void RepeatDownload() override { ++repeats; }
  std::string CurrentLink() const override { return link; }
};

TEST_F(Connectivity, theRetryControlRedispatchesOnlyWhenOnlineAndTheRetryPanelIsUp) {
  auto& dispatch = s.world.createObject("dispatch").addComponent<RecordingDispatch>();
  s.connection->parseData = &dispatch;

  s.connection->CheckInternetForRepeatButton();  // offline: shows the panel, no retry
  EXPECT_TRUE(s.repeatDownload->activeSelf());
  EXPECT_EQ(dispatch.repeats, 0);

  platform.device->online = true;
  // The offline call above raised the retry panel, and that is what makes this call dispatch. It
  // also hides the panel, so the next call finds nothing to retry.
  s.connection->CheckInternetForRepeatButton();
  EXPECT_FALSE(s.repeatDownload->activeSelf());
  EXPECT_EQ(dispatch.repeats, 1);

  s.connection->CheckInternetForRepeatButton();  // panel hidden: nothing
  EXPECT_EQ(dispatch.repeats, 1);
}

TEST_F(Connectivity, theLinkButtonFollowsTheLinkButKeepsItsStateOffline) {
  auto& dispatch = s.world.createObject("dispatch").addComponent<RecordingDispatch>();
  s.loaders->parseData = &dispatch;
  dispatch.link = "https://example.com";
  s.loaders->CheckLinkButtonStatus();  // offline: unchanged (hidden)
  EXPECT_FALSE(s.linkButton->activeSelf());
  platform.device->online = true;
  s.loaders->CheckLinkButtonStatus();
  EXPECT_TRUE(s.linkButton->activeSelf());
  platform.device->online = false;
  s.loaders->CheckLinkButtonStatus();  // offline: still shown
  EXPECT_TRUE(s.linkButton->activeSelf());
  // An empty link hides the button even offline; the state is kept offline only while there is a
  // link.
  dispatch.link.clear();
  s.loaders->CheckLinkButtonStatus();
  EXPECT_FALSE(s.linkButton->activeSelf());
}

TEST_F(Connectivity, turningTheContentLoaderOffResetsItsBar) {
  s.loaders->TurnOnLoader(true);
  s.loaders->ContentProgress(0.4f);
  EXPECT_TRUE(s.contentPanel->activeSelf());
  EXPECT_EQ(s.contentText->text, "40%");
  s.loaders->TurnOnLoader(true);  // does not reset
  EXPECT_EQ(s.contentText->text, "40%");
  // The panel was opened through TurnOnLoader, yet this second switch closes the same panel and
  // resets the same bar and text.
  s.loaders->TurnOnAssetBundleLoader(false);
  EXPECT_FALSE(s.contentPanel->activeSelf());
  EXPECT_FLOAT_EQ(s.contentSlider->value(), 0.0f);
  EXPECT_EQ(s.contentText->text, "0%");
}

TEST(Progress, percentagesAreCutTowardZeroInSinglePrecision) {
  EXPECT_EQ(percentageText(0.0f), "0%");
  EXPECT_EQ(percentageText(0.5f), "50%");
  // 2 / 3 of a hundred is 66.67, which gives 66 when cut; rounding would give 67.
  EXPECT_EQ(percentageText(2.0f / 3.0f), "66%");
  EXPECT_EQ(percentageText(1.0f), "100%");
  EXPECT_EQ(percentageText(1.0f / 3.0f), "33%");
}

struct NamingCase {
  const char* name;
  const char* url;
  const char* cacheName;  // nullptr: refused
};

class CacheNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(CacheNaming, keepsTheLastSegmentExactlyOrRefusesIt) {
  // The last argument lists the names a URL may not claim. The markerFile and transferFile rows
  // each end in one of them.
  const CacheEntry e = cacheEntryFor(GetParam().url, "/data", {"markers.csv", "Markers.csv"});
  if (GetParam().cacheName) {
    EXPECT_TRUE(e.ok()) << e.refusal;
    EXPECT_EQ(e.name, GetParam().cacheName);
    // The name goes into the path unchanged, query and escapes included: the query row gives
    // /data/file.png?dl=1&x=%20.
    EXPECT_EQ(e.path, std::string("/data/") + GetParam().cacheName);
  } else {
    EXPECT_FALSE(e.ok());
    // A refused entry carries no path, so a caller has no file name to use by mistake.
    EXPECT_TRUE(e.path.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CacheNaming,
    ::testing::Values(NamingCase{"plain", "https://h/a/b/pic.png", "pic.png"},
                      NamingCase{"query", "https://h/dl/file.png?dl=1&x=%20", "file.png?dl=1&x=%20"},
                      NamingCase{"escapes", "https://h/My%20Pic.JPG", "My%20Pic.JPG"},
                      NamingCase{"noSlash", "pic.png", "pic.png"},
                      NamingCase{"endsInSlash", "https://h/dir/", nullptr},
                      NamingCase{"dot", "https://h/a/.", nullptr}, NamingCase{"dotDot", "https://h/a/..", nullptr},
                      NamingCase{"markerFile", "https://h/markers.csv", nullptr},
                      NamingCase{"transferFile", "https://h/x/Markers.csv", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The ending has to be all lower or all upper case: .png and .PNG are stored, .Png is not. A query
// after the ending does not hide it, and .jpeg does not count as .jpg.
TEST(CacheNaming, storedFormatFollowsTheNameAsWritten) {
  EXPECT_EQ(storedFormatOf("a.png"), StoredFormat::Png);
  EXPECT_EQ(storedFormatOf("a.PNG"), StoredFormat::Png);
  EXPECT_EQ(storedFormatOf("a.png?raw=1"), StoredFormat::Png);
  EXPECT_EQ(storedFormatOf("a.jpg"), StoredFormat::Jpg);
  EXPECT_EQ(storedFormatOf("a.JPG"), StoredFormat::Jpg);
  EXPECT_EQ(storedFormatOf("a.jpeg"), StoredFormat::NotStored);
  EXPECT_EQ(storedFormatOf("a.Png"), StoredFormat::NotStored);
  EXPECT_EQ(storedFormatOf("a"), StoredFormat::NotStored);
}

}  // namespace
}  // namespace qm::test
