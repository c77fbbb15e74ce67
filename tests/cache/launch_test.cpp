// A launch from the table fetch to the hand-over of each row, against the loopback server.
#include "platform/Pictures.h"
#include "desktop/media/OpenCvPictures.h"
#include "support/CaseName.h"
#include "support/launch/LaunchScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Runs launches against the loopback server and checks the traces they leave: files in the data
// folder, version keys in the preferences, requests counted by the server and lines in the log.
// The Launch fixture keeps one platform and one server while scenes come and go, so a second
// launch() acts as a restart over the same stored data. A typical test sets up the server's files,
// builds a scene, serves a sheet, waits in runUntilPassEnds and then reads the traces. Rows have
// version keys by position, "version0" for the first, apart from the plain "version" key that
// CompareVersions goes by.
const std::string kHeader = "Number,ImageTargetName,ImageTargetURL,ContentType,ImageURL,Version\n";

// The last row gets a line end too, so the result can be compared byte for byte with the stored
// file.
std::string table(const std::vector<std::string>& rows) {
  std::string t = kHeader;
  for (const auto& r : rows) t += r + "\n";
  return t;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a missing file fails the comparison with its expected content.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// rfind with position 0 can only match at the very start, which makes this a prefix test that does
// not search the rest of the file.
bool isPng(const std::string& bytes) { return bytes.rfind("\x89PNG", 0) == 0; }
bool isJpeg(const std::string& bytes) { return bytes.rfind("\xFF\xD8", 0) == 0; }

// Pictures are capped low, so that a test can go over the cap cheaply; trickles are told
// quickly.
constexpr std::uint64_t kPictureCap = 1 << 20;

// Changes only the picture cap, to 1 << 20 = 1048576 bytes, and leaves the other settings of the
// impatient client as they are.
HttpClientSettings cappedPictures() {
  HttpClientSettings http = TestPlatform::impatientHttp();
  http.maxPictureBytes = kPictureCap;
  return http;
}

// The scene is declared last and so destroyed first, while the platform and the server it was
// built from still exist.
struct Launch : ::testing::Test {
  TestPlatform platform{cappedPictures()};
  LoopbackServer server;
  std::unique_ptr<LaunchScene> scene;

  std::string url(const std::string& path) { return server.url(path); }
  std::string cached(const std::string& name) const { return platform.dataFolder + "/" + name; }
  std::string markerFile() const { return cached("markers.csv"); }

  // Three rows: two PNG marker pictures and a JPG one.
  std::string threeRows(int versionOfRow1 = 1) {
    // Only the marker pictures are put on the server. The content addresses in the rows have no
    // file behind them.
    server.setFile("/m/a.png", samplePng(1), "image/png");
    server.setFile("/m/b.png", samplePng(2), "image/png");
    // PNG bytes under a .jpg name: a stored file that begins as a JPEG then proves that the
    // picture was encoded again and not copied.
    server.setFile("/m/c.jpg", samplePng(3), "image/png");
    return table({"10,A," + url("/m/a.png") + ",image," + url("/c/a-content.png") + ",1",
                  "11,B," + url("/m/b.png") + ",image," + url("/c/b-content.png") + "," + std::to_string(versionOfRow1),
                  "12,C," + url("/m/c.jpg") + ",image,,1"});
  }

  // Ends the old scene before building the next, so two scenes never run on the platform at once.
  // A reference from an earlier call is dead after this one.
  LaunchScene& launch() {
    scene.reset();
    scene = std::make_unique<LaunchScene>(platform, server);
    return *scene;
  }
  const LogCapture& log() const { return platform.capture; }
};

TEST_F(Launch, anOnlineFirstLaunchStoresTheTableCachesEveryMarkerPictureAndHandsEachRowOver) {
  const std::string sheet = threeRows();
  LaunchScene& s = launch();
  s.serveSheet(sheet);
  ASSERT_TRUE(s.runUntilPassEnds());
  s.driver.runFrames(5);

  EXPECT_EQ(readFile(markerFile()), sheet);
  // The table is stored twice: as the marker file and under the sheet's own name, as it was
  // fetched.
  EXPECT_EQ(readFile(cached(std::string(kSheetName) + ".csv")), sheet);
  EXPECT_TRUE(isPng(readFile(cached("a.png"))));
  EXPECT_TRUE(isPng(readFile(cached("b.png"))));
  EXPECT_TRUE(isJpeg(readFile(cached("c.jpg"))));  // re-encoded, not the bytes served
  EXPECT_EQ(s.loader->markers.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(platform.preferences->get("version" + std::to_string(i)), 1);
    EXPECT_TRUE(log().contains("Load Tracker index: " + std::to_string(i)));
  }
  EXPECT_TRUE(log().contains("Path: " + cached("b.png") + "    Name: b.png"));
  ASSERT_EQ(s.preloader->targetsURL.size(), 3u);
  // Row C has no content address, so three targets go with only two content entries.
  EXPECT_EQ(s.preloader->ContentList.size(), 2u);
  EXPECT_FLOAT_EQ(s.cacheSlider->value(), 1.0f);
  EXPECT_EQ(s.cacheText->text, "100%");
  EXPECT_FALSE(s.cachePanel->activeSelf());
  // The counter is back at 0 after the pass, so the 3 it reached can only be seen in the log.
  EXPECT_EQ(s.preloader->AmountDownloaded, 0);
  EXPECT_THAT(listTemporaries(platform.dataFolder), ::testing::IsEmpty());
  for (const char* line : {"Start Marker Sheets Request", "Markers Amount: 3", "Download Trackers",
                           "Markers were downloaded previously or will be downloaded.",
                           "<color=green>STARTED TRACKER DOWNLOAD (PreloadContent)</color>", "Tracker Amount: 3",
                           "Amount Downloaded: 3"})
    EXPECT_TRUE(log().contains(line)) << line;
}

TEST_F(Launch, aSecondLaunchWithEverythingCachedMakesNoPictureRequest) {
  const std::string sheet = threeRows();
  launch().serveSheet(sheet);
  ASSERT_TRUE(scene->runUntilPassEnds());
  LaunchScene& again = launch();
  // The sheet is not served again, because the server still holds it from the first launch.
  ASSERT_TRUE(again.runUntilPassEnds());
  EXPECT_EQ(server.requestCount("/m/a.png"), 1);
  EXPECT_EQ(server.requestCount("/m/c.jpg"), 1);
  // The table is fetched at every online launch; what the second one saves is the pictures.
  EXPECT_EQ(server.requestCount(LaunchScene::sheetPath()), 2);
  EXPECT_EQ(again.loader->markers.size(), 3u);
}

struct FailedFetch {
  const char* name;
  // Called after the scene is built and before its frames run, so a case can change the server,
  // the sheet or both.
  std::function<void(LoopbackServer&, LaunchScene&)> breakIt;
  const char* logged;
};

class FetchThatFails : public Launch, public ::testing::WithParamInterface<FailedFetch> {};

TEST_P(FetchThatFails, keepsTheStoredMarkerFileAndReadsItInstead) {
  const std::string good = threeRows();
  {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the launch reads it.
    std::ofstream(markerFile()) << good;
  }
  LaunchScene& s = launch();
  GetParam().breakIt(server, s);
  ASSERT_TRUE(s.runUntilPassEnds());
  EXPECT_EQ(readFile(markerFile()), good);
  EXPECT_EQ(s.loader->markers.size(), 3u);
  EXPECT_TRUE(log().mentions(GetParam().logged)) << GetParam().logged;
  EXPECT_TRUE(log().mentions("Reading the stored marker file instead."));
  // Falling back to the stored table does not end the launch: its rows go through a normal pass,
  // which caches their pictures.
  EXPECT_TRUE(fs::exists(cached("a.png")));
  EXPECT_THAT(listTemporaries(platform.dataFolder), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FetchThatFails,
    ::testing::Values(
        FailedFetch{"notFound", [](LoopbackServer& srv, LaunchScene&) { srv.answerStatus(LaunchScene::sheetPath(), 404); },
                    "404"},
        FailedFetch{"resetMidBody",
                    [](LoopbackServer& srv, LaunchScene& s) {
                      // The body is 4000 bytes long and breaks off after 100, so a part of it has
                      // arrived when the fetch fails. That part must not reach the marker file.
                      s.serveSheet(std::string(4000, 'x'));
                      srv.resetAfter(LaunchScene::sheetPath(), 100);
                    },
                    "Marker table fetch failed"},
        FailedFetch{"signInPage",
                    [](LoopbackServer&, LaunchScene& s) {
                      // The page is served just as a good sheet would be, so only its content can
                      // give it away.
                      s.serveSheet("<!DOCTYPE html><html><body>Sign in</body></html>");
                    },
                    "HTML page"},
        FailedFetch{"someOtherTable",
                    [](LoopbackServer&, LaunchScene& s) { s.serveSheet("name,price\nwidget,3\n"); },
                    "names no field"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Launch, aFailedFetchWithNoStoredMarkerFileLoadsNothing) {
  LaunchScene& s = launch();
  server.answerStatus(LaunchScene::sheetPath(), 500);
  // No pass starts here, so there is no end of a pass to wait for. The log line marks the failure,
  // and the ten frames after it give a pass that wrongly starts the time to show.
  s.driver.runUntil([&] { return log().mentions("No stored marker file"); }, 600, 0.001);
  s.driver.runFrames(10);
  EXPECT_TRUE(s.loader->markers.empty());
  EXPECT_FALSE(fs::exists(markerFile()));
  EXPECT_FALSE(s.preloader->passRunning());
}

TEST_F(Launch, offlineAtTheFirstLaunchReadsNothingAndShowsTheNoConnectionPanel) {
  platform.device->online = false;
  // The file is there and still goes unread: without the "version" key the launch counts as the
  // first one.
  std::ofstream(markerFile()) << threeRows();
  LaunchScene& s = launch();
  s.driver.runFrames(20);
  EXPECT_TRUE(s.loader->markers.empty());
  EXPECT_TRUE(s.noInternet->activeSelf());
  EXPECT_FALSE(s.workWithoutInternet->activeSelf());
  EXPECT_EQ(server.requestCount(LaunchScene::sheetPath()), 0);
  EXPECT_TRUE(log().contains("Error. Check internet connection!"));
}

TEST_F(Launch, offlineAfterAnEarlierLaunchReadsTheStoredTableAndShowsTheOfflinePanels) {
  platform.device->online = false;
  // This key is what sets the case apart from the test above, where a stored file alone was not
  // enough.
  platform.preferences->set("version", 1);
  // Offline for real: the marker pictures' host refuses every connection.
  const std::string dead = "http://127.0.0.1:9/m/";
  const std::string stored = table({"1,A," + dead + "a.png,,,1", "2,B," + dead + "b.png,,,1"});
  std::ofstream(markerFile()) << stored;
  LaunchScene& s = launch();
  s.driver.runFrames(20);
  EXPECT_EQ(s.loader->markers.size(), 2u);
  EXPECT_TRUE(s.workWithoutInternet->activeSelf());
  EXPECT_TRUE(s.noInternet->activeSelf());
  EXPECT_TRUE(log().contains("Category Markers were not yet downloaded"));
  EXPECT_FALSE(s.preloader->passRunning());
  // Counts cannot be negative, so a sum of 0 means that neither address was asked for.
  EXPECT_EQ(server.requestCount(LaunchScene::sheetPath()) + server.requestCount("/m/a.png"), 0);
  EXPECT_EQ(readFile(markerFile()), stored);

  // The categories allow a pass offline; it finds nothing cached and fails at row 0.
  s.loader->CompareVersions();
  EXPECT_TRUE(log().contains("1 - No Internet, but not the first app Launch"));
  EXPECT_FALSE(s.noInternet->activeSelf());
  ASSERT_TRUE(s.runUntilPassEnds());
  EXPECT_TRUE(log().contains("No Internet Connection - While Image Targets were downloaded"));
}

struct VersionCase {
  const char* name;
  int version;      // of the "version" key; 0 leaves it absent
  bool online;
  bool passRunning;  // a pass was started just before
  const char* decision;
  // Whether the decision asks for a pass. If one is already running, the request is still made and
  // then refused.
  bool allowsAPass;
};

class CompareVersions : public Launch, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(CompareVersions, decidesByTheVersionKeyAndLeavesARunningPassesCountAlone) {
  const VersionCase& c = GetParam();
  // Offline while the rows load, so that loading them starts no pass; the connection the case asks
  // for is set afterwards.
  platform.device->online = false;
  LaunchScene& s = launch();
  s.driver.runFrames(5);
  s.loader->LoadMarkersFromText(threeRows());  // offline: the rows are read, no pass starts
  ASSERT_EQ(s.loader->markers.size(), 3u);
  ASSERT_FALSE(s.preloader->passRunning());
  platform.device->online = c.online;
  if (c.version != 0) platform.preferences->set("version", c.version);
  // No frame runs between this and CompareVersions, so the new pass is still in its first wait
  // when the decision is made.
  if (c.passRunning) s.preloader->Preload();  // waits its first tenth of a second
  // Taken after Preload, so it already holds whatever starting that pass did to the count.
  const int countBefore = s.preloader->AmountDownloaded;

  s.loader->CompareVersions();

  EXPECT_TRUE(log().contains("Version: " + std::to_string(c.version)));
  EXPECT_TRUE(log().contains(c.decision)) << c.decision;
  // This line is logged whenever the decision allows a pass, even when the request is then
  // refused.
  EXPECT_EQ(log().contains("PreloadWithoutPopups"), c.allowsAPass);
  EXPECT_EQ(s.preloader->passRunning(), c.allowsAPass || c.passRunning);
  const bool refused = c.allowsAPass && c.passRunning;
  EXPECT_EQ(log().contains("Preloading is already running; the request to start another pass is ignored."), refused);
  // Only a pass that this call started begins from the whole table's count.
  const bool started = c.allowsAPass && !c.passRunning;
  // For v1Online the count becomes 3, one for each row. For v1OnlineWhileAPassRuns it has to stay
  // what it was, or the running pass would lose its place.
  EXPECT_EQ(s.preloader->AmountDownloaded, started ? 3 : countBefore);
}

// In the table below, offline leads to the first text for versions 1 and 2, online leads to the
// second for version 1 alone, and the remaining cases get the third.
constexpr const char* kOffline = "1 - No Internet, but not the first app Launch";
constexpr const char* kSame = "2 - Internet available, but not the first app Launch. Versions the same.";
constexpr const char* kNoPass = "3 - Enable 'No Internet Connection'.";

// Every mix of three versions, online or not, and a pass running or not: 3 * 2 * 2 = 12 rows.
INSTANTIATE_TEST_SUITE_P(Cases, CompareVersions,
                         ::testing::Values(VersionCase{"v0Online", 0, true, false, kNoPass, false},
                                           VersionCase{"v0OnlineWhileAPassRuns", 0, true, true, kNoPass, false},
                                           VersionCase{"v0Offline", 0, false, false, kNoPass, false},
                                           VersionCase{"v0OfflineWhileAPassRuns", 0, false, true, kNoPass, false},
                                           VersionCase{"v1Online", 1, true, false, kSame, true},
                                           VersionCase{"v1OnlineWhileAPassRuns", 1, true, true, kSame, true},
                                           VersionCase{"v1Offline", 1, false, false, kOffline, true},
                                           VersionCase{"v1OfflineWhileAPassRuns", 1, false, true, kOffline, true},
                                           VersionCase{"v2Online", 2, true, false, kNoPass, false},
                                           VersionCase{"v2OnlineWhileAPassRuns", 2, true, true, kNoPass, false},
                                           VersionCase{"v2Offline", 2, false, false, kOffline, true},
                                           VersionCase{"v2OfflineWhileAPassRuns", 2, false, true, kOffline, true}),
                         caseName);

TEST_F(Launch, readingLocallyMakesNoRequestAndWritesTheStoredTableBackUnchanged) {
  // threeRows also puts the pictures on the server, so the pass can complete although the sheet is
  // never requested.
  const std::string stored = threeRows();
  std::ofstream(markerFile()) << stored;
  LaunchScene& s = launch();
  // Set before the first frame runs, since the scene has to know where to read from when it
  // starts.
  s.loader->ReadLocalFromFile = true;
  ASSERT_TRUE(s.runUntilPassEnds());
  EXPECT_EQ(server.requestCount(LaunchScene::sheetPath()), 0);
  EXPECT_EQ(readFile(markerFile()), stored);
  EXPECT_TRUE(log().contains("Sheet: markers  " + stored));
  EXPECT_EQ(s.loader->markers.size(), 3u);
}

TEST_F(Launch, aHeaderOnlySheetStoresTheFileAndRunsAnEmptyPass) {
  LaunchScene& s = launch();
  s.serveSheet(kHeader);
  // A table without rows still has to begin and end a pass, or the cache panel would stay up.
  ASSERT_TRUE(s.runUntilPassEnds());
  EXPECT_EQ(readFile(markerFile()), kHeader);
  EXPECT_TRUE(log().contains("Tracker Amount: 0"));
  EXPECT_FALSE(s.cachePanel->activeSelf());
  EXPECT_TRUE(s.preloader->targetsURL.empty());
}

TEST_F(Launch, aVersionRiseDeletesExactlyThatRowsFilesAndFetchesItsPictureAgain) {
  launch().serveSheet(threeRows(1));
  ASSERT_TRUE(scene->runUntilPassEnds());
  // Content files that a found marker would have cached.
  std::ofstream(cached("a-content.png")) << "a";
  // Row B's content file is the one that must go. Row A's, written just above, must stay, because
  // its version does not change.
  std::ofstream(cached("b-content.png")) << "b";

  LaunchScene& s = launch();
  s.preloader->debug = true;
  s.serveSheet(threeRows(2));
  ASSERT_TRUE(s.runUntilPassEnds());
  // The version in the sheet, the one kept under "version1", and in brackets the row's Number, 11,
  // which is not its position.
  EXPECT_TRUE(log().contains("Version: 2  Version In Cache: 1 (11)"));
  EXPECT_TRUE(log().contains("CONTENT FILE DELETED FROM CACHE: " + cached("b-content.png")));
  EXPECT_TRUE(log().contains("TARGET FILE DELETED FROM CACHE: " + cached("b.png")));
  EXPECT_FALSE(fs::exists(cached("b-content.png")));
  EXPECT_TRUE(fs::exists(cached("a-content.png")));
  // Once for each launch, while a.png is still served from the cache.
  EXPECT_EQ(server.requestCount("/m/b.png"), 2);
  EXPECT_EQ(server.requestCount("/m/a.png"), 1);
  // The key moves to 2 with the new picture, so a further launch with the same sheet sees no rise.
  EXPECT_EQ(platform.preferences->get("version1"), 2);
  EXPECT_TRUE(fs::exists(cached("b.png")));
}

struct FailingRow {
  const char* name;
  int row;  // whose marker picture download fails
  const char* outcome;
};

class MarkerPictureFails : public Launch, public ::testing::WithParamInterface<FailingRow> {};

TEST_P(MarkerPictureFails, endsThePassAndDecidesByHowFarItGot) {
  const std::string sheet = threeRows();
  // In the order of the table, so that the failing row's position also picks its path.
  const char* paths[] = {"/m/a.png", "/m/b.png", "/m/c.jpg"};
  // The connection breaks in the middle of the picture.
  server.resetAfter(paths[GetParam().row], 40);
  LaunchScene& s = launch();
  s.serveSheet(sheet);
  ASSERT_TRUE(s.runUntilPassEnds());
  s.driver.runFrames(30);
  EXPECT_TRUE(log().contains("No Internet Connection - While Image Targets were downloaded"));
  EXPECT_TRUE(log().contains(GetParam().outcome)) << GetParam().outcome;
  // Rows before the failure keep their version keys; the rest get none.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(platform.preferences->has("version" + std::to_string(i)), i < GetParam().row) << i;
  // A broken connection ends the whole pass, so the rows after it are not even asked for. An
  // unusable picture, tested further down, costs only its own row.
  for (int i = GetParam().row + 1; i < 3; ++i) EXPECT_EQ(server.requestCount(paths[i]), 0);
  EXPECT_FALSE(fs::exists(cached(fs::path(paths[GetParam().row]).filename())));
  EXPECT_FALSE(s.preloader->passRunning());
  // Nothing may be left waiting in the scene after a failed pass, neither the pass itself nor a
  // hand-over it began.
  EXPECT_EQ(s.world.routineCount(), 0u);
  EXPECT_THAT(listTemporaries(platform.dataFolder), ::testing::IsEmpty());
}

// The outcome depends on the row that failed: for the first two the log asks for a new start, for
// the last it says that the trackers were already downloaded.
INSTANTIATE_TEST_SUITE_P(
    Rows, MarkerPictureFails,
    ::testing::Values(
        FailingRow{"first", 0, "<color=red>Some trackers were downloaded, but not all. Start again.</color>3 != 3"},
        FailingRow{"middle", 1, "<color=red>Some trackers were downloaded, but not all. Start again.</color>3 != 3"},
        FailingRow{"last", 2, "<color=red>Trackers were already downloaded</color>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Byte i is the value shifted right by 8 * i bits, lowest byte first: 58 in four bytes gives 3A 00
// 00 00. Bits beyond the asked width are dropped. bytes may be at most 4, since shifting a 32-bit
// value by 32 or more is undefined.
std::string littleEndian(std::uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// One white pixel in each of the picture formats the decoder does not read.
std::string bmpPicture() {
  // The explicit length of the last piece keeps its closing zero byte, which a plain C string
  // would lose.
  return "BM" + littleEndian(58, 4) + littleEndian(0, 4) + littleEndian(54, 4) + littleEndian(40, 4) +
         littleEndian(1, 4) + littleEndian(1, 4) + littleEndian(1, 2) + littleEndian(24, 2) + littleEndian(0, 4) +
         littleEndian(4, 4) + littleEndian(2835, 4) + littleEndian(2835, 4) + littleEndian(0, 4) +
         littleEndian(0, 4) + std::string("\xFF\xFF\xFF\x00", 4);
}
std::string gifPicture() {
  // The length has to be given: built from the pointer alone, the string would stop at the first
  // zero byte.
  return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00\x21\xF9\x04\x01\x00\x00\x00\x00"
                     "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
                     43);
}
std::string webpPicture() {
  // A lossless WebP: its container and its one-pixel bitstream header.
  const std::string chunk = std::string("VP8L") + littleEndian(5, 4) + std::string("\x2F\x00\x00\x00\x00", 5) + '\0';
  // The size counts what follows it: the four bytes of "WEBP" and the chunk. The chunk has 4 + 4 +
  // 5 + 1 = 14 bytes, the last one padding the five-byte body to an even length, so 18 is written.
  return "RIFF" + littleEndian(static_cast<std::uint32_t>(4 + chunk.size()), 4) + "WEBP" + chunk;
}
// A PNG wider than any marker picture may be.
std::string tooWidePng() {
  Picture wide;
  // One pixel over the limit in width and only one pixel high, so the picture breaks the rule
  // while its data stays small.
  wide.width = kMaxPictureSide + 1;
  wide.height = 1;
  wide.channels = 3;
  // Three bytes for each pixel, to match the three channels set above.
  wide.pixels.assign(static_cast<std::size_t>(wide.width) * 3, 128);
  return OpenCvPictures().encodePng(wide).value();
}

struct UnusablePicture {
  const char* name;
  // A function, so the body is made when its test runs and not while the table of cases is set up.
  std::function<std::string()> body;
  const char* contentType;
  const char* cause;  // part of the row's debug line
  // Empty for most rows, so the test checks it before the call; calling an empty std::function
  // throws.
  std::function<void(LoopbackServer&)> fault = {};  // how the server sends it, when not plainly
};

class MarkerPictureUnusable : public Launch, public ::testing::WithParamInterface<UnusablePicture> {};

TEST_P(MarkerPictureUnusable, costsOnlyItsOwnRowAndIsTriedAgainAtTheNextLaunch) {
  const std::string sheet = threeRows();
  // Replaces the good picture that threeRows put under this path, so it has to come after that
  // call.
  server.setFile("/m/b.png", GetParam().body(), GetParam().contentType);
  if (GetParam().fault) GetParam().fault(server);
  LaunchScene& s = launch();
  s.serveSheet(sheet);
  ASSERT_TRUE(s.runUntilPassEnds());
  s.driver.runFrames(10);

  // This line would mean that the bad picture was taken for a lost connection, which ends the pass
  // for the later rows too.
  EXPECT_FALSE(log().contains("No Internet Connection - While Image Targets were downloaded"));
  EXPECT_TRUE(log().mentions("Row 1 (11) gets no target: its marker picture " + url("/m/b.png") + " is not usable"));
  EXPECT_TRUE(log().mentions(GetParam().cause)) << GetParam().cause;
  EXPECT_FALSE(log().contains("Image extension is not supported"));
  // The rows around it go on as if nothing happened.
  EXPECT_TRUE(log().contains("Load Tracker index: 0"));
  EXPECT_FALSE(log().contains("Load Tracker index: 1"));
  EXPECT_TRUE(log().contains("Load Tracker index: 2"));
  EXPECT_EQ(platform.preferences->get("version0"), 1);
  // A key would record the row as done at this version, although it has no picture.
  EXPECT_FALSE(platform.preferences->has("version1"));
  EXPECT_EQ(platform.preferences->get("version2"), 1);
  EXPECT_FALSE(fs::exists(cached("b.png")));
  EXPECT_TRUE(fs::exists(cached("c.jpg")));
  EXPECT_TRUE(log().contains("Amount Downloaded: 2"));
  // The unusable row still counts as dealt with. If it did not, the count would stop at 2 and the
  // bar would never fill.
  EXPECT_TRUE(log().contains("Amount Downloaded: 3"));
  EXPECT_FLOAT_EQ(s.cacheSlider->value(), 1.0f);
  EXPECT_FALSE(s.cachePanel->activeSelf());
  EXPECT_EQ(s.preloader->AmountDownloaded, 0);
  EXPECT_THAT(listTemporaries(platform.dataFolder), ::testing::IsEmpty());

  // Once the server serves the picture, the next launch fetches it and gives the row its key.
  server.setFile("/m/b.png", samplePng(2), "image/png");
  server.heal("/m/b.png");
  LaunchScene& again = launch();
  ASSERT_TRUE(again.runUntilPassEnds());
  // One request for the unusable body and one for the good picture. Row 0 needs no second request,
  // as its picture was cached by the first launch.
  EXPECT_EQ(server.requestCount("/m/b.png"), 2);
  EXPECT_EQ(server.requestCount("/m/a.png"), 1);
  EXPECT_TRUE(isPng(readFile(cached("b.png"))));
  EXPECT_EQ(platform.preferences->get("version1"), 1);
}

// The trickle sends 16 bytes every 0.02 seconds, or 800 a second, so its 64 << 10 = 65536 padding
// bytes alone would take about 82 seconds. They follow a whole picture, so speed is what the
// refusal is about. The body of overTheByteCap is a single byte past the cap.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MarkerPictureUnusable,
    ::testing::Values(
        UnusablePicture{"htmlPage", [] { return std::string("<!DOCTYPE html><html><body>View file</body></html>"); },
                        "text/html", "Cannot decode picture"},
        UnusablePicture{"webp", webpPicture, "image/webp", "Cannot decode picture"},
        UnusablePicture{"gif", gifPicture, "image/gif", "Cannot decode picture"},
        UnusablePicture{"bmp", bmpPicture, "image/bmp", "Cannot decode picture"},
        UnusablePicture{"tooManyPixels", tooWidePng, "image/png", "Picture too large"},
        UnusablePicture{"overTheByteCap", [] { return std::string(kPictureCap + 1, 'x'); }, "image/png",
                        "Response too large"},
        // 16 bytes every 20 ms: never a stall, far below the rate a transfer must keep, and
        // (for the bytes after the picture) more than a minute long.
        UnusablePicture{"trickle", [] { return samplePng(2) + std::string(64 << 10, '\0'); }, "image/png",
                        "Transfer too slow",
                        [](LoopbackServer& srv) { srv.sendSlowly("/m/b.png", 16, 0.02); }}),
    caseName);

struct DeadLink {
  const char* name;
  // Row 1's marker picture URL, given the server's address; the cell is quoted.
  std::function<std::string(const LoopbackServer&)> url;
  // The fields are filled in order, so a row without a fault has to write {} here to reach cause.
  std::function<void(LoopbackServer&)> fault = {};
  const char* cause;
};

class MarkerPictureLinkIsDead : public Launch, public ::testing::WithParamInterface<DeadLink> {};

TEST_P(MarkerPictureLinkIsDead, costsOnlyItsRowAtEveryLaunchAndTheLaterRowsGetTheirTargets) {
  // The quotes keep the address in one cell: in the lineBreak case an unquoted line break would
  // end the row in the middle of it.
  std::vector<std::string> rows{"1,Dead,\"" + GetParam().url(server) + "\",,,1"};
  // The Number is one more than the position: the row numbered 2 has index 1 and the key
  // "version1".
  for (int i = 2; i <= 5; ++i) {
    const std::string path = "/m/" + std::to_string(i) + ".png";
    server.setFile(path, samplePng(i), "image/png");
    rows.push_back(std::to_string(i) + ",M" + std::to_string(i) + "," + url(path) + ",,,1");
  }
  if (GetParam().fault) GetParam().fault(server);
  const std::string sheet = table(rows);

  for (int launchNumber = 1; launchNumber <= 2; ++launchNumber) {
    SCOPED_TRACE(launchNumber == 1 ? "first launch" : "relaunch over the stored table");
    // Emptied for each round, so the relaunch cannot pass on lines that the first launch logged.
    platform.capture.clear();
    LaunchScene& s = launch();
    s.serveSheet(sheet);
    ASSERT_TRUE(s.runUntilPassEnds());
    s.driver.runFrames(10);
    // An error status or a malformed address says nothing about the connection, so it must not end
    // the pass.
    EXPECT_FALSE(log().contains("No Internet Connection - While Image Targets were downloaded"));
    EXPECT_TRUE(log().mentions("Row 0 (1) gets no target")) << "the dead row is not named";
    EXPECT_TRUE(log().mentions(GetParam().cause)) << GetParam().cause;
    EXPECT_FALSE(log().contains("Load Tracker index: 0"));
    for (int i = 1; i < 5; ++i) {
      EXPECT_TRUE(log().contains("Load Tracker index: " + std::to_string(i))) << i;
      EXPECT_EQ(platform.preferences->get("version" + std::to_string(i)), 1) << i;
    }
    EXPECT_FALSE(platform.preferences->has("version0"));
    // Five rows less the dead one. At the relaunch the four targets come from cached pictures.
    EXPECT_EQ(s.tracking.targets.size(), 4u);
    EXPECT_FALSE(s.cachePanel->activeSelf());
    EXPECT_THAT(listTemporaries(platform.dataFolder), ::testing::IsEmpty());
  }
  // The rows after it were fetched once, and come from the cache at the relaunch.
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(server.requestCount("/m/" + std::to_string(i) + ".png"), 1) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Links, MarkerPictureLinkIsDead,
    ::testing::Values(
        DeadLink{"notFound", [](const LoopbackServer& srv) { return srv.url("/m/gone.png"); }, {}, "404"},
        DeadLink{"gone", [](const LoopbackServer& srv) { return srv.url("/m/gone.png"); },
                 [](LoopbackServer& srv) {
                   // The file exists and only the status is wrong, so the 410 is the sole reason
                   // for the row to fail.
                   srv.setFile("/m/gone.png", samplePng(1), "image/png");
                   srv.answerStatus("/m/gone.png", 410);
                 },
                 "410"},
        DeadLink{"unclosedIpv6Bracket", [](const LoopbackServer& srv) {
                   return "http://[::1:" + std::to_string(srv.port()) + "/x.png";
                 },
                 {}, "the host's '[' has no ']'"},
        DeadLink{"space", [](const LoopbackServer& srv) { return srv.url("/m/a b.png"); }, {}, "it holds a space"},
        DeadLink{"lineBreak", [](const LoopbackServer& srv) { return srv.url("/m/a\nb.png"); }, {},
                 "it holds a line break"}),
    caseName);

// A row put in above the others moves them down; the version keys go by position, so the
// moved rows' cached pictures are deleted as if their versions had risen. The pass must go
// past the dead row to fetch them again, or they stay without targets at every launch.
TEST_F(Launch, rowsMovedBelowADeadLinkGetTheirDeletedPicturesAgainAndKeepThemAfterwards) {
  server.setFile("/m/a.png", samplePng(1), "image/png");
  server.setFile("/m/b.png", samplePng(2), "image/png");
  // The versions differ so that the shift matters. The first launch leaves "version0" at 2 and
  // "version1" at 1. Once the dead row is on top, A sits at index 1, where its version 2 looks
  // like a rise from 1, and B sits at index 2, which has no key yet.
  const std::string a = "10,A," + url("/m/a.png") + ",,,2", b = "11,B," + url("/m/b.png") + ",,,1";
  launch().serveSheet(table({a, b}));
  ASSERT_TRUE(scene->runUntilPassEnds());
  ASSERT_EQ(scene->tracking.targets.size(), 2u);

  const std::string moved = table({"9,Dead," + url("/m/gone.png") + ",,,1", a, b});
  // Launch 2 moves the rows and has to repair them. Launch 3 uses the same sheet and shows that
  // the repair lasts.
  for (int launchNumber = 2; launchNumber <= 3; ++launchNumber) {
    SCOPED_TRACE("launch " + std::to_string(launchNumber));
    platform.capture.clear();
    LaunchScene& s = launch();
    s.serveSheet(moved);
    ASSERT_TRUE(s.runUntilPassEnds());
    s.driver.runFrames(10);
    EXPECT_EQ(s.tracking.targets.size(), 2u);
    EXPECT_TRUE(fs::exists(cached("a.png")));
    EXPECT_TRUE(fs::exists(cached("b.png")));
    // The keys have followed the rows to their new positions: 2 for A at index 1 and 1 for B at
    // index 2.
    EXPECT_EQ(platform.preferences->get("version1"), 2);
    EXPECT_EQ(platform.preferences->get("version2"), 1);
  }
  // Fetched again once, at the launch that moved them, and then taken from the cache.
  EXPECT_EQ(server.requestCount("/m/a.png"), 2);
  EXPECT_EQ(server.requestCount("/m/b.png"), 2);
}

TEST_F(Launch, aFailureWithAnEmptyTableRestartsTheLoaderAsARoutineOfTheConnectionComponent) {
  LaunchScene& s = launch();
  s.serveSheet(kHeader);
  ASSERT_TRUE(s.runUntilPassEnds());
  // Taken before the restart, so that exactly one more fetch can be told apart from those of the
  // launch itself.
  const int fetches = server.requestCount(LaunchScene::sheetPath());
  s.connection->CheckIfSpreadsheetEmpty();
  s.preloader->stopAllRoutines();  // as the failing pass does right after
  EXPECT_TRUE(log().contains("<color=red>No trackers were downloaded yet. Start again.</color>"));
  // The restart has to survive the stop above, which ends the preloader's routines only. If it ran
  // as one of those, no further fetch would come.
  s.runUntil([&] { return server.requestCount(LaunchScene::sheetPath()) > fetches; }, 600);
  EXPECT_EQ(server.requestCount(LaunchScene::sheetPath()), fetches + 1);
  EXPECT_FLOAT_EQ(s.cacheSlider->value(), 0.0f);
}

TEST_F(Launch, aSecondPassWhileOneRunsIsRefused) {
  LaunchScene& s = launch();
  s.serveSheet(threeRows());
  // Waits only until the pass has begun, so that the next call meets one still running.
  s.runUntil([&] { return s.preloader->passRunning(); });
  s.preloader->Preload();
  EXPECT_TRUE(log().contains("Preloading is already running; the request to start another pass is ignored."));
  ASSERT_TRUE(s.runUntilPassEnds());
  // A second pass running beside the first could have asked for the picture again.
  EXPECT_EQ(server.requestCount("/m/a.png"), 1);
}

TEST_F(Launch, rowsWithoutAUsableMarkerPictureGetNoEntryAndLaterRowsKeepTheirOwn) {
  server.setFile("/m/a.png", samplePng(1), "image/png");
  server.setFile("/m/c.png", samplePng(3), "image/png");
  LaunchScene& s = launch();
  // Only A and C are usable: B has no address, Slash ends without a file name, and Self would be
  // cached under the marker file's name.
  s.serveSheet(table({"1,A," + url("/m/a.png") + ",,,1", "2,B,,,,1", "3,Slash," + url("/m/") + ",,,1",
                      "4,C," + url("/m/c.png") + ",,,1", "5,Self," + url("/x/markers.csv") + ",,,1"}));
  ASSERT_TRUE(s.runUntilPassEnds());
  s.driver.runFrames(5);
  ASSERT_EQ(s.preloader->targetsURL.size(), 2u);
  EXPECT_EQ(s.preloader->targetsURL[1].TargetName, "c.png");
  // The entry keeps its position in the table, 3, although it is second in the list. The version
  // key follows the table position, so it is "version3" that gets set below.
  EXPECT_EQ(s.preloader->targetsURL[1].Row, 3);
  EXPECT_TRUE(log().contains("Path: " + cached("c.png") + "    Name: c.png"));
  EXPECT_TRUE(log().mentions("is one of the system's own files"));
  EXPECT_TRUE(log().mentions("ends with '/'"));
  EXPECT_FALSE(platform.preferences->has("version1"));
  EXPECT_FALSE(platform.preferences->has("version2"));
  EXPECT_TRUE(platform.preferences->has("version3"));
  // The name is refused before any download, so the server is never asked.
  EXPECT_EQ(server.requestCount("/x/markers.csv"), 0);
}

TEST_F(Launch, anUnsupportedPictureNameIsNotStoredButTheRowIsStillHandedOver) {
  // The bytes are a good picture, so only the .jpeg ending, which storedFormatOf does not store,
  // can make a difference.
  server.setFile("/m/pic.jpeg", samplePng(1), "image/png");
  LaunchScene& s = launch();
  s.serveSheet(table({"1,A," + url("/m/pic.jpeg") + ",,,3"}));
  ASSERT_TRUE(s.runUntilPassEnds());
  s.driver.runFrames(5);
  EXPECT_TRUE(log().contains("Image extension is not supported"));
  EXPECT_FALSE(fs::exists(cached("pic.jpeg")));
  // The version is kept although no file was stored, because the row itself was handed over.
  EXPECT_EQ(platform.preferences->get("version0"), 3);
  EXPECT_TRUE(log().contains("Load Tracker index: 0"));
}

TEST_F(Launch, theDataFoldersOwnPackagesFolderIsNoCacheNameAndAFolderIsNoCachedPicture) {
  fs::create_directories(cached("packages"));
  std::ofstream(cached("packages/held.glb")) << "a package";
  // A folder with the very name that row D's picture would be cached under.
  fs::create_directories(cached("d.png"));
  server.setFile("/m/a.png", samplePng(1), "image/png");
  server.setFile("/m/packages", samplePng(2), "image/png");
  server.setFile("/m/d.png", samplePng(4), "image/png");
  // The row's version rose since its last pass.
  platform.preferences->set("version1", 1);
  LaunchScene& s = launch();
  // Row P names "packages" for both its picture and its content, and its version 2 is above the
  // stored 1. Deleting its cached files by name would hit the real folder.
  s.serveSheet(table({"1,A," + url("/m/a.png") + ",,,1", "2,P," + url("/m/packages") + ",image," +
                          url("/c/packages") + ",2",
                      "3,D," + url("/m/d.png") + ",,,1"}));
  ASSERT_TRUE(s.runUntilPassEnds());
  s.driver.runFrames(5);

  EXPECT_TRUE(log().mentions("'packages' is one of the system's own files"));
  EXPECT_EQ(readFile(cached("packages/held.glb")), "a package");
  EXPECT_EQ(server.requestCount("/m/packages"), 0);
  // The refused row leaves its key at the old value and does not record version 2 as done.
  EXPECT_EQ(platform.preferences->get("version1"), 1);
  EXPECT_FALSE(log().contains("Load Tracker index: 1"));
  // A folder where a picture would be cached does not count as that picture.
  EXPECT_EQ(server.requestCount("/m/d.png"), 1);
  // The folder also blocks the write, so the download succeeds and the picture still stays out of
  // the cache.
  EXPECT_TRUE(log().mentions("Could not store the marker picture " + cached("d.png")));
}

TEST_F(Launch, theSheetNameIsEscapedInTheAddressAndKeptInTheTransferFileName) {
  LaunchScene& s = launch();
  // Changed before any frame runs, so the very first fetch already uses the new name.
  s.loader->Marker_SheetName = "Spring Markers";
  s.serveSheet(threeRows());
  ASSERT_TRUE(s.runUntilPassEnds());
  // The space becomes %20 in the address only; the file checked next keeps it as a plain space.
  EXPECT_NE(s.loader->uriMarkerTemplate().find("sheet=Spring%20Markers"), std::string::npos);
  EXPECT_TRUE(fs::exists(cached("Spring Markers.csv")));
}

}  // namespace
}  // namespace qm::test
