// The sheet fetch at launch, against a sheet service that answers badly: whatever comes,
// the marker file keeps the last table the reader accepted, the stored table is used, and
// no refused body stays in the data folder.
#include "support/launch/LaunchScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "Number,ImageTargetName,ImageTargetURL,ContentType,Version\n";

struct SheetFetch : ::testing::Test {
  // Impatient about the rate, so that a trickling sheet is refused at once, but patient for
  // the first byte, which the loopback server's 64 MiB answer can be slow to bring when the
  // machine is loaded.
  TestPlatform platform{[] {
    HttpClientSettings s = TestPlatform::impatientHttp();
    s.stallTimeout = 10;
    return s;
  }()};
  LoopbackServer server;
  std::unique_ptr<LaunchScene> scene;

  std::string cached(const std::string& name) const { return platform.dataFolder + "/" + name; }
  std::string markerFile() const { return cached("markers.csv"); }

  // Two rows with marker pictures the server has.
  std::string goodTable() {
    server.setFile("/m/a.png", samplePng(1), "image/png");
    server.setFile("/m/b.png", samplePng(2), "image/png");
    return kHeader + "10,A," + server.url("/m/a.png") + ",image,1\n11,B," + server.url("/m/b.png") + ",image,1\n";
  }

  // The scene of a launch over a data folder that holds good as the marker file.
  LaunchScene& launchOver(const std::string& good, const std::string& sheetName) {
    std::ofstream(markerFile(), std::ios::binary) << good;
    scene = std::make_unique<LaunchScene>(platform, server);
    scene->loader->Marker_SheetName = sheetName;
    return *scene;
  }
  const LogCapture& log() const { return platform.capture; }
};

// A table as the sheet service exports it: every cell quoted, five rows.
std::string exportedTable(const LoopbackServer& srv) {
  std::string t = "\"Number\",\"ImageTargetName\",\"ImageTargetURL\",\"ContentType\",\"Version\"\n";
  for (int i = 1; i <= 5; ++i)
    t += "\"" + std::to_string(i) + "\",\"M" + std::to_string(i) + "\",\"" + srv.url("/m/" + std::to_string(i) + ".png") +
         "\",\"image\",\"1\"\n";
  return t;
}

// Where the sheet service's answer stops: inside the marker picture URL of the third row.
std::size_t insideRowThree(const std::string& table) { return table.find("/m/3.png") + 3; }

struct BadAnswer {
  const char* name;
  const char* sheetName;
  std::function<void(LoopbackServer&, LaunchScene&)> arrange;
  const char* logged;
};

void PrintTo(const BadAnswer& a, std::ostream* os) { *os << a.name; }

class SheetServiceAnswersBadly : public SheetFetch, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(SheetServiceAnswersBadly, keepsTheMarkerFileReadsItInsteadAndLeavesNoBodyBehind) {
  const std::string good = goodTable();
  LaunchScene& s = launchOver(good, GetParam().sheetName);
  GetParam().arrange(server, s);
  ASSERT_TRUE(s.runUntilPassEnds(20000)) << "the launch never got past the fetch";

  EXPECT_EQ(fileText(markerFile()), good);
  EXPECT_EQ(s.loader->markers.size(), 2u);
  EXPECT_TRUE(log().mentions(GetParam().logged)) << GetParam().logged;
  EXPECT_TRUE(log().mentions("Reading the stored marker file instead."));
  EXPECT_NE(s.loader->transferFilePath(), markerFile());
  EXPECT_FALSE(fs::exists(s.loader->transferFilePath())) << "a refused body stayed in the data folder";
  EXPECT_TRUE(fs::exists(cached("b.png"))) << "preloading did not run over the stored table";
  EXPECT_THAT(listTemporaries(platform.dataFolder), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetServiceAnswersBadly,
    ::testing::Values(
        // 16 bytes every 20 ms: never a stall, and the body would take minutes.
        BadAnswer{"trickle", kSheetName,
                  [](LoopbackServer& srv, LaunchScene& s) {
                    s.serveSheet(std::string(256 << 10, 'x'));
                    srv.sendSlowly(LaunchScene::sheetPath(), 16, 0.02);
                  },
                  "Transfer too slow: "},
        // The length is announced, so nothing of it is taken.
        BadAnswer{"overTheSheetCap", kSheetName,
                  [](LoopbackServer&, LaunchScene& s) { s.serveSheet(std::string((64 << 20) + 1, 'x')); },
                  "Response too large: more than 67108864 bytes"},
        // The reader would take the first bytes for two rows, and the marker file would
        // lose the other three.
        BadAnswer{"lengthAnnouncedShorterThanTheBody", kSheetName,
                  [](LoopbackServer& srv, LaunchScene& s) {
                    const std::string table = exportedTable(srv);
                    s.serveSheet(table);
                    srv.announceLength(LaunchScene::sheetPath(), insideRowThree(table));
                  },
                  "Marker table fetch brought a cut table: it stops inside a quoted cell of row 4"},
        BadAnswer{"bodyEndsBeforeItsAnnouncedLength", kSheetName,
                  [](LoopbackServer& srv, LaunchScene& s) {
                    const std::string table = exportedTable(srv);
                    s.serveSheet(table);
                    srv.truncateAfter(LaunchScene::sheetPath(), insideRowThree(table));
                  },
                  "Marker table fetch failed: Connection lost after"},
        BadAnswer{"signInPageForASheetNamedMarkers", "markers",
                  [](LoopbackServer&, LaunchScene& s) {
                    s.serveSheet("<!DOCTYPE html><html><body>Sign in</body></html>");
                  },
                  "HTML page"},
        BadAnswer{"signInPageForASheetNamedAsASubfolder", "../markers",
                  [](LoopbackServer&, LaunchScene& s) {
                    s.serveSheet("<!DOCTYPE html><html><body>Sign in</body></html>");
                  },
                  "HTML page"},
        BadAnswer{"someOtherTableForASheetNamedMarkers", "markers",
                  [](LoopbackServer&, LaunchScene& s) { s.serveSheet("name,price\nwidget,3\n"); },
                  "names no field"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SheetFetch, aTableTheReaderRejectsNeverReplacesTheMarkerFileOfASheetNamedMarkers) {
  const std::string good = goodTable();
  LaunchScene& s = launchOver(good, "markers");
  // A header cell repeated: a marker table by its look, and no table to the reader.
  s.serveSheet("Number,ImageTargetURL,Number\n10," + server.url("/m/a.png") + ",10\n");
  ASSERT_TRUE(s.runUntil([&] { return log().mentions("Marker table rejected"); }, 20000));
  s.driver.runFrames(10);
  EXPECT_EQ(fileText(markerFile()), good);
  EXPECT_TRUE(s.loader->markers.empty());
  EXPECT_FALSE(s.preloader->passRunning());
}

TEST_F(SheetFetch, theDebugLineShowsTheFirst64KiBOfALargeTableAndCountsTheRest) {
  std::string table = goodTable();
  while (table.size() <= (80 << 10)) table += "20,Filler,,image,1\n";
  LaunchScene& s = launchOver(table, kSheetName);
  s.serveSheet(table);
  ASSERT_TRUE(s.runUntilPassEnds(20000));

  const auto& lines = log().lines();
  const auto result = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Result: "); });
  ASSERT_NE(result, lines.end());
  const std::size_t rest = table.size() - (64 << 10);
  EXPECT_EQ(*result, "Result: " + table.substr(0, 64 << 10) + "\u2026 (" + std::to_string(rest) + " more bytes)");
  EXPECT_EQ(fileText(markerFile()), table) << "the marker file holds the whole table";
  EXPECT_EQ(fileText(s.loader->transferFilePath()), table);
}

}  // namespace
}  // namespace qm::test
