// quillmark check, as a content editor runs it.
#include "RunCli.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

namespace qm::test {
namespace {

const char* kTable =
    "Number,ImageTargetURL,ContentType,Version\n"
    "1,https://h/a.png,video,1\n"
    "2,https://h/b.jpeg,,2\n";

struct CheckCommand : ::testing::Test {
  TempFolder folder;
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(folder / name) << text;
    return (folder / name).string();
  }
};

TEST_F(CheckCommand, anAcceptedTableCountsItsRecordsAndNamesEachProblemsRowAndColumn) {
  CliRun r = runQuillmark({"check", write("t.csv", kTable)});
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.out, ::testing::StartsWith("accepted: 2 records\n"));
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 3, column ImageTargetURL: "));
}

TEST_F(CheckCommand, aRejectedTableSaysWhereAndExitsWithTwo) {
  CliRun r = runQuillmark({"check", write("t.csv", "Number,VideoLoop\n1,yes\n")});
  EXPECT_EQ(r.code, 2);
  EXPECT_THAT(r.out, ::testing::HasSubstr("rejected: row 2, column VideoLoop"));
}

TEST_F(CheckCommand, jsonCarriesEveryFieldOfEveryRecordAndTheWarnings) {
  CliRun r = runQuillmark({"check", write("t.csv", kTable), "--format", "json"});
  ASSERT_EQ(r.code, 0);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["accepted"], true);
  EXPECT_FALSE(j.contains("error"));
  ASSERT_EQ(j["records"].size(), 2u);
  EXPECT_EQ(j["records"][1]["Version"], 2);
  EXPECT_EQ(j["records"][1]["ImageURL"], "");
  EXPECT_EQ(j["records"][0]["VideoLoop"], false);
  EXPECT_EQ(j["warnings"][0]["row"], 3);
  EXPECT_EQ(j["warnings"][0]["column"], "ImageTargetURL");
}

TEST_F(CheckCommand, aFileThatCannotBeReadExitsWithOne) {
  EXPECT_EQ(runQuillmark({"check", (folder / "missing.csv").string()}).code, 1);
  CliRun r = runQuillmark({"check", (folder / "missing.csv").string(), "--format", "json"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(nlohmann::json::parse(r.out)["accepted"], false);
}

TEST_F(CheckCommand, theCommaCultureReadsFloatCellsWithoutAPointAsDecimals) {
  const std::string path = write("t.csv", "Number,ImageScale\n1,\"1,5\"\n");
  auto scale = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"check", path, "--format", "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return nlohmann::json::parse(runQuillmark(args).out)["records"][0]["ImageScale"].get<double>();
  };
  EXPECT_DOUBLE_EQ(scale({}), 15.0);
  EXPECT_DOUBLE_EQ(scale({"--decimal-separator", ","}), 1.5);
}

TEST_F(CheckCommand, timeWindowsThatNeverMatchOrStopTheFoundEventAreWarnedAndAtSaysWhatShows) {
  const std::string path = write(
      "t.csv",
      "Number,ImageTargetName,ContentType,UseTimeRange,VideoURL1,Video1StartTime,Video1EndTime,"
      "VideoURL2,Video2StartTime,Video2EndTime,Link1,Link2\n"
      "1,Morning,video,true,https://h/v1.mp4,6:00,12:00,https://h/v2.mp4,22:00,2:00,https://l/1,https://l/2\n"
      "2,Broken,video,true,https://h/v3.mp4,8,12:00,,,,,\n"
      "3,NoUrl,video,true,,9:00,10:00,,,,,\n");
  CliRun r = runQuillmark({"check", path, "--at", "10:30"});
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 2, column Video2EndTime: "));
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 3, column Video1StartTime: \"8\" is not a time of day"));
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 4, column VideoURL1: "));
  EXPECT_THAT(r.out, ::testing::HasSubstr("at 10:30: row 2 (Morning) shows variant 1 https://h/v1.mp4 link https://l/1"));
  EXPECT_THAT(r.out, ::testing::HasSubstr("at 10:30: row 3 (Broken) shows nothing: the found event stops"));

  const auto j = nlohmann::json::parse(runQuillmark({"check", path, "--at", "13:00", "--format", "json"}).out);
  EXPECT_EQ(j["at"]["rows"][0]["outcome"], "nothing");
  EXPECT_EQ(j["at"]["rows"][1]["outcome"], "stops");
  EXPECT_EQ(runQuillmark({"check", path, "--at", "25:00"}).code, 1);
}

TEST_F(CheckCommand, aFetchedSheetIsCheckedAndASignInPageIsNoTable) {
  LoopbackServer server;
  server.setFile("/spreadsheets/d/k/gviz/tq", kTable, "text/csv");
  std::string host = server.url("");
  if (host.back() == '/') host.pop_back();
  CliRun ok = runQuillmark({"check", "--sheet-key", "k", "--sheet-name", "Sheet 1", "--sheet-host", host});
  EXPECT_EQ(ok.code, 0);
  EXPECT_THAT(ok.out, ::testing::StartsWith("accepted: 2 records"));

  server.setFile("/spreadsheets/d/k/gviz/tq", "<html><body>Sign in</body></html>", "text/html");
  EXPECT_EQ(runQuillmark({"check", "--sheet-key", "k", "--sheet-name", "S", "--sheet-host", host}).code, 1);
  server.answerStatus("/spreadsheets/d/k/gviz/tq", 404);
  EXPECT_EQ(runQuillmark({"check", "--sheet-key", "k", "--sheet-name", "S", "--sheet-host", host}).code, 1);
}

}  // namespace
}  // namespace qm::test
