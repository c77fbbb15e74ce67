// quillmark check, as a content editor runs it.
#include "RunCli.h"
#include "app/cli/CheckCommand.h"
#include "vision/rating/MarkerRating.h"
#include "desktop/media/OpenCvPictures.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"
#include "support/TestPlatform.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

namespace qm::test {
namespace {

// Runs quillmark check over small tables and asserts what it prints and how it exits: 0 for an
// accepted table, 2 for a rejected one, 1 when no table could be read or the time given is
// invalid. Tables come from the fixture's folder or from a loopback server in the place of the
// sheet service. Two cases call runCheck directly with their own options and catch std::cerr; the
// others go through runQuillmark. Reports count the header as row 1, so this table's second record
// is row 3.
const char* kTable =
    "Number,ImageTargetURL,ContentType,Version\n"
    "1,https://h/a.png,video,1\n"
    "2,https://h/b.jpeg,,2\n";

// Gives each case its own folder. write stores a table there and returns the path to pass on the
// command line; writing the same name again replaces the file.
struct CheckCommand : ::testing::Test {
  TempFolder folder;
  std::string write(const std::string& name, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(folder / name) << text;
    return (folder / name).string();
  }
};

TEST_F(CheckCommand, anAcceptedTableCountsItsRecordsAndNamesEachProblemsRowAndColumn) {
  CliRun r = runQuillmark({"check", write("t.csv", kTable)});
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.out, ::testing::StartsWith("accepted: 2 records\n"));
  // Warnings leave the exit code at 0. The letter is the column's position as a spreadsheet shows
  // it: ImageTargetURL is the second column, B.
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 3, column ImageTargetURL (B): "));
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
  // The table has no ImageURL or VideoLoop column; the record still carries both, with an empty
  // string and false as their values.
  EXPECT_EQ(j["records"][1]["ImageURL"], "");
  EXPECT_EQ(j["records"][0]["VideoLoop"], false);
  // Index 1, because another warning comes before this one in the list.
  EXPECT_EQ(j["warnings"][1]["row"], 3);
  EXPECT_EQ(j["warnings"][1]["column"], "ImageTargetURL");
  EXPECT_EQ(j["warnings"][1]["letter"], "B");
}

TEST_F(CheckCommand, aFileThatCannotBeReadExitsWithOne) {
  EXPECT_EQ(runQuillmark({"check", (folder / "missing.csv").string()}).code, 1);
  // With JSON asked for, output that parses is printed even when the file could not be read, so a
  // script can rely on "accepted" being there.
  CliRun r = runQuillmark({"check", (folder / "missing.csv").string(), "--format", "json"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(nlohmann::json::parse(r.out)["accepted"], false);
}

TEST_F(CheckCommand, theCommaCultureReadsFloatCellsWithoutAPointAsDecimals) {
  // The cell is quoted, so its comma belongs to the value and does not start a new column.
  const std::string path = write("t.csv", "Number,ImageScale\n1,\"1,5\"\n");
  // Checks the same file again with extra arguments and returns the scale of its only record.
  auto scale = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"check", path, "--format", "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return nlohmann::json::parse(runQuillmark(args).out)["records"][0]["ImageScale"].get<double>();
  };
  // By default the comma is not a decimal point and drops out of the number, so "1,5" reads as 15.
  // With the comma as separator the same cell is 1.5.
  EXPECT_DOUBLE_EQ(scale({}), 15.0);
  EXPECT_DOUBLE_EQ(scale({"--decimal-separator", ","}), 1.5);
}

TEST_F(CheckCommand, timeWindowsThatNeverMatchOrStopTheFoundEventAreWarnedAndAtSaysWhatShows) {
  // Row 2 has one ordinary window and one that runs past midnight, from 22:00 to 2:00, which is
  // warned about at its end time. Row 3 starts at "8", which has no minutes and is no time of day.
  // Row 4 has a window but no video address for it.
  const std::string path = write(
      "t.csv",
      "Number,ImageTargetName,ContentType,UseTimeRange,VideoURL1,Video1StartTime,Video1EndTime,"
      "VideoURL2,Video2StartTime,Video2EndTime,Link1,Link2\n"
      "1,Morning,video,true,https://h/v1.mp4,6:00,12:00,https://h/v2.mp4,22:00,2:00,https://l/1,https://l/2\n"
      "2,Broken,video,true,https://h/v3.mp4,8,12:00,,,,,\n"
      "3,NoUrl,video,true,,9:00,10:00,,,,,\n");
  CliRun r = runQuillmark({"check", path, "--at", "10:30"});
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 2, column Video2EndTime (J): "));
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 3, column Video1StartTime (F): \"8\" is not a time of day"));
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 4, column VideoURL1 (E): "));
  // 10:30 lies between 6:00 and 12:00, so the first variant is chosen, and Link1 goes with it.
  EXPECT_THAT(r.out, ::testing::HasSubstr("at 10:30: row 2 (Morning) shows variant 1 https://h/v1.mp4 link https://l/1"));
  EXPECT_THAT(r.out, ::testing::HasSubstr("at 10:30: row 3 (Broken) shows nothing: the found event stops"));

  const auto j = nlohmann::json::parse(runQuillmark({"check", path, "--at", "13:00", "--format", "json"}).out);
  // 13:00 is after the first window's end at 12:00 and before the second one's start at 22:00, so
  // no variant matches. Row 3 still stops, since its start time cannot be read at any hour.
  EXPECT_EQ(j["at"]["rows"][0]["outcome"], "nothing");
  EXPECT_EQ(j["at"]["rows"][1]["outcome"], "stops");
  // An hour of 25 makes the option itself invalid: the exit code is 1 although the table is the
  // one accepted above.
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
  // The server answers this page as an ordinary success, so the body has to be recognised. A
  // fetched page counts as a failed fetch and exits with 1, whereas an HTML page in a local file
  // is a rejected table and exits with 2.
  EXPECT_EQ(runQuillmark({"check", "--sheet-key", "k", "--sheet-name", "S", "--sheet-host", host}).code, 1);
  server.answerStatus("/spreadsheets/d/k/gviz/tq", 404);
  EXPECT_EQ(runQuillmark({"check", "--sheet-key", "k", "--sheet-name", "S", "--sheet-host", host}).code, 1);
}

// The service announces a length that ends inside a quoted cell of the second row.
TEST_F(CheckCommand, aFetchedSheetCutInsideAQuotedCellIsNoTableAndExitsWithOne) {
  LoopbackServer server;
  const std::string table = "\"Number\",\"ImageTargetURL\",\"Version\"\n\"1\",\"https://h/a.png\",\"1\"\n"
                            "\"2\",\"https://h/b.png\",\"1\"\n";
  server.setFile("/spreadsheets/d/k/gviz/tq", table, "text/csv");
  server.announceLength("/spreadsheets/d/k/gviz/tq", table.find("b.png"));
  CheckOptions options;
  options.sheetKey = "k";
  options.sheetName = "S";
  options.sheetHost = server.url("");
  if (options.sheetHost.back() == '/') options.sheetHost.pop_back();

  std::ostringstream errors;
  // runCheck writes its errors to std::cerr, so the stream's buffer is swapped for the call. It
  // has to be put back before errors goes out of scope, or std::cerr would be left with a dangling
  // buffer.
  auto* old = std::cerr.rdbuf(errors.rdbuf());
  const int code = runCheck(options);
  std::cerr.rdbuf(old);
  EXPECT_EQ(code, 1);
  EXPECT_THAT(errors.str(), ::testing::HasSubstr("it stops inside a quoted cell of row 3"));
}

// Each thing an editor's table can get wrong, as `check` reports it: the row, the column
// with its letter, and words that say what goes wrong.
struct ReportCase {
  // Also becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  std::string table;
  // Counted with the header as row 1: the first record is row 2.
  int row;
  std::string column;  // as printed: "ContentType (C)"
  std::string says;    // part of the message
  // Lets googletest print a failing case by its name instead of as raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const ReportCase& c) { return os << c.name; }
};

// Has no state of its own; each ReportCase in the list below becomes one test of this suite.
class Reports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Reports, nameTheRowTheColumnAndWhatGoesWrong) {
  TempFolder folder;
  const auto path = folder / "t.csv";
  std::ofstream(path) << GetParam().table;
  const CliRun r = runQuillmark({"check", path.string()});
  // Builds the start of the report line, for example "row 2, column ContentType (C): ".
  const std::string line =
      "row " + std::to_string(GetParam().row) + ", column " + GetParam().column + ": ";
  // Place and message are looked for separately, so other warnings may stand in the same output.
  // The exit code is not asserted here.
  EXPECT_THAT(r.out, ::testing::HasSubstr(line)) << r.out;
  EXPECT_THAT(r.out, ::testing::HasSubstr(GetParam().says)) << r.out;
}

// Eleven columns, A to K. The letters the cases expect follow from this order, so moving or adding
// a column here means changing them too.
const std::string kHead = "Number,ImageTargetURL,ContentType,ImageURL,VideoURL1,AudioURL,AudioVolume,Link1,"
                          "UseTimeRange,Video1StartTime,Video1EndTime\n";

// A case expects a bare letter where the report names no field: "A" for the empty row and "C" for
// the open quote. The two marker pictures on different hosts clash because both are called m.png,
// and the second of them, row 3, is the one reported. The window from 24:00 to 26:00 starts after
// 23:59, the last minute of a day, so nothing falls into it.
INSTANTIATE_TEST_SUITE_P(
    Tables, Reports,
    ::testing::Values(
        ReportCase{"aVideoRowWithoutAVariantUrl", kHead + "1,https://a/1.png,video,https://a/p.png,,,,,,,\n", 2,
                   "ContentType (C)", "needs one of VideoURL1 to VideoURL8"},
        ReportCase{"aRowWithoutAMarkerPicture", kHead + "1,,,https://a/p.png,,,,,,,\n", 2, "ImageTargetURL (B)",
                   "never gets a target"},
        ReportCase{"anEmptyRow", kHead + ",,,,,,,,,,\n", 2, "A", "the row is empty"},
        ReportCase{"twoRowsWithOneMarkerPicture",
                   kHead + "1,https://a/m.png,,https://a/p.png,,,,,,,\n2,https://b/m.png,,https://a/q.png,,,,,,,\n", 3,
                   "ImageTargetURL (B)", "the content of the last row with that picture shows"},
        ReportCase{"aUrlWithoutAScheme", kHead + "1,https://a/1.png,,a.org/p.png,,,,,,,\n", 2, "ImageURL (D)",
                   "has no scheme"},
        ReportCase{"aUrlThatIsNotHttp", kHead + "1,https://a/1.png,,https://a/p.png,,ftp://a/s.mp3,,,,,\n", 2,
                   "AudioURL (F)", "only http and https addresses are fetched"},
        ReportCase{"aLinkOnARowThatShowsNoLinkButton",
                   kHead + "1,https://a/1.png,image,https://a/p.png,,,,https://l/1,,,\n", 2, "Link1 (H)",
                   "only video, videoalpha and object rows take a link"},
        ReportCase{"aStartAtTwentyFourHundred",
                   kHead + "1,https://a/1.png,video,https://a/p.png,https://v/1.mp4,,,,TRUE,24:00,26:00\n", 2,
                   "Video1EndTime (K)", "holds no minute of the day"},
        ReportCase{"anAudioVolumeAboveAHundred",
                   kHead + "1,https://a/1.png,,https://a/p.png,,https://a/s.mp3,250,,,,\n", 2, "AudioVolume (G)",
                   "outside 0 to 100"},
        ReportCase{"aMarkerPictureNameTheCacheRefuses",
                   kHead + "1,https://a/" + std::string(300, 'x') + ".png,,https://a/p.png,,,,,,,\n", 2,
                   "ImageTargetURL (B)", "the cache refuses the marker picture's name"},
        ReportCase{"aMarkerPictureNamedAsTheSystemsOwnFile", kHead + "1,https://a/Sheet1.csv,,https://a/p.png,,,,,,,\n",
                   2, "ImageTargetURL (B)", "one of the system's own files"},
        ReportCase{"aQuoteLeftOpen", kHead + "1,https://a/1.png,\"image,https://a/p.png,,,,,,,\n", 2, "C",
                   "the quote that opens this cell is not closed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckCommand, oneRecordIsOneRecord) {
  // The line break in the expected text matters: without it "accepted: 1 records" would be ruled
  // out, but other text after the word would not.
  EXPECT_THAT(runQuillmark({"check", write("t.csv", "Number,ImageTargetURL\n1,https://a/m.png\n")}).out,
              ::testing::StartsWith("accepted: 1 record\n"));
}

TEST_F(CheckCommand, everyRejectionIsListedWithTheViewersCauseFirst) {
  const CliRun r = runQuillmark({"check", write("t.csv", "Number,VideoLoop\n1,yes\n2,no\n")});
  EXPECT_EQ(r.code, 2);
  // Compares the whole output, so the order is fixed and no other line may appear: the first bad
  // row is "rejected", a later one "also rejected".
  EXPECT_EQ(r.out,
            "rejected: row 2, column VideoLoop (B): \"yes\" is not a flag: write TRUE or FALSE\n"
            "also rejected: row 3, column VideoLoop (B): \"no\" is not a flag: write TRUE or FALSE\n");
  const auto j = nlohmann::json::parse(runQuillmark({"check", (folder / "t.csv").string(), "--format", "json"}).out);
  // The list holds the first rejection as well as the further one.
  EXPECT_EQ(j["rejections"].size(), 2u);
}

TEST_F(CheckCommand, aFileThatIsNoMarkerTableIsRejectedWithTwo) {
  const CliRun page = runQuillmark({"check", write("page.csv", "<html><body><p>Sheet</p></body></html>\n")});
  EXPECT_EQ(page.code, 2);
  EXPECT_THAT(page.out, ::testing::StartsWith("rejected: not a marker table: the body is an HTML page"));
  std::string noise;
  // A fixed formula rather than random numbers, so each run checks the same 204800 bytes. The
  // first is a zero byte and the next is 7919 & 0xFF = 239. The largest product, about 1.62
  // billion, still fits a 32-bit int.
  for (int i = 0; i < 200 * 1024; ++i) noise += static_cast<char>((i * 7919 + i / 13) & 0xFF);
  const CliRun bytes = runQuillmark({"check", write("noise.csv", noise)});
  // The file could be read, so this is a rejection with 2 and not the 1 of a missing file.
  EXPECT_EQ(bytes.code, 2);
  EXPECT_THAT(bytes.out, ::testing::StartsWith("rejected: not a marker table: its header names no field"));
}

TEST_F(CheckCommand, theSheetNameIsSheet1UnlessGiven) {
  LoopbackServer server;
  server.setFile("/spreadsheets/d/k/gviz/tq", kTable, "text/csv");
  std::string host = server.url("");
  if (host.back() == '/') host.pop_back();
  const CliRun r = runQuillmark({"check", "--sheet-key", "k", "--sheet-host", host});
  EXPECT_EQ(r.code, 0);
  // One run makes a single request for the sheet.
  EXPECT_EQ(server.requestCount("/spreadsheets/d/k/gviz/tq"), 1);
  // The sheet's own transfer file is named after it, and no marker picture may take it.
  server.setFile("/spreadsheets/d/k/gviz/tq", "ImageTargetURL,ImageURL\nhttps://a/Sheet1.csv,https://a/p.png\n", "text/csv");
  // No name is given, yet Sheet1.csv is refused as a marker picture, which shows that the name in
  // use is Sheet1.
  EXPECT_THAT(runQuillmark({"check", "--sheet-key", "k", "--sheet-host", host}).out,
              ::testing::HasSubstr("'Sheet1.csv' is one of the system's own files"));
  // With the sheet called Other the same picture name is free again, so the reserved name follows
  // the sheet name and is not a fixed one.
  EXPECT_THAT(runQuillmark({"check", "--sheet-key", "k", "--sheet-name", "Other", "--sheet-host", host}).out,
              ::testing::Not(::testing::HasSubstr("'Sheet1.csv' is one of the system's own files")));
}

TEST_F(CheckCommand, rowsSayWhatEachRowShows) {
  // The first record fills one variant with its window and link, one picture, and sound. The
  // second fills ImageURL to ImageURL3 and leaves the video and audio cells empty.
  const std::string path = write(
      "t.csv",
      "Number,ImageTargetName,ImageTargetURL,ContentType,UseTimeRange,VideoURL1,Video1StartTime,Video1EndTime,Link1,"
      "ImageURL,ImageURL2,ImageURL3,AudioURL,AudioVolume,Version\n"
      "1,Poster,https://h/a.png,video,TRUE,https://h/v.mp4,6:00,12:00,https://l/1,https://h/p.png,,,https://h/s.mp3,80,3\n"
      "2,Album,https://h/b.png,gallery,,,,,,https://h/1.png,https://h/2.png,https://h/3.png,,,1\n");
  const CliRun r = runQuillmark({"check", path, "--rows"});
  // Matched as one block, so the order and the indentation of the lines are part of what is
  // checked.
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 2 (Poster): marker https://h/a.png\n"
                                          "  video, by time of day\n"
                                          "    variant 1 https://h/v.mp4 from 6:00 to 12:00 link https://l/1\n"
                                          "  picture https://h/p.png\n"
                                          "  audio https://h/s.mp3 at volume 80\n"
                                          "  version 3\n"));
  EXPECT_THAT(r.out, ::testing::HasSubstr("row 3 (Album): marker https://h/b.png\n"
                                          "  gallery of 3 pictures, first https://h/1.png\n"
                                          "  version 1\n"));
  const auto j = nlohmann::json::parse(runQuillmark({"check", path, "--rows", "--format", "json"}).out);
  ASSERT_EQ(j["rows"].size(), 2u);
  EXPECT_EQ(j["rows"][0]["kind"], "video");
  EXPECT_EQ(j["rows"][0]["selection"], "time");
  EXPECT_EQ(j["rows"][0]["variants"][0]["start"], "6:00");
  EXPECT_EQ(j["rows"][0]["variants"][0]["link"], "https://l/1");
  EXPECT_EQ(j["rows"][0]["volume"], 80);
  // The ContentType cell says "gallery", but the kind is "none": the gallery shows up as its own
  // field with the number of pictures, and "picture" is the first of them.
  EXPECT_EQ(j["rows"][1]["kind"], "none");
  EXPECT_EQ(j["rows"][1]["gallery"], 3);
  EXPECT_EQ(j["rows"][1]["picture"], "https://h/1.png");
}

// A sheet service that sends a byte now and then would keep check waiting for ever; the
// fetch's minimum rate is shortened here to half a second's worth.
TEST_F(CheckCommand, aTricklingSheetServiceEndsInAClearErrorAndExitsWithOne) {
  LoopbackServer server;
  // 262144 bytes, large enough for the slow transfer to be still under way when the minimum rate
  // is applied.
  server.setFile("/spreadsheets/d/k/gviz/tq", std::string(256 << 10, 'x'), "text/csv");
  server.sendSlowly("/spreadsheets/d/k/gviz/tq", 16, 0.02);
  CheckOptions options;
  options.sheetKey = "k";
  options.sheetName = "S";
  options.sheetHost = server.url("");
  if (options.sheetHost.back() == '/') options.sheetHost.pop_back();
  // The shortened limits are handed in through the options, which this case passes to runCheck
  // itself.
  options.http = TestPlatform::impatientHttp();

  std::ostringstream errors;
  auto* old = std::cerr.rdbuf(errors.rdbuf());
  const int code = runCheck(options);
  std::cerr.rdbuf(old);
  EXPECT_EQ(code, 1);
  EXPECT_THAT(errors.str(), ::testing::HasSubstr("the sheet could not be fetched from " + options.sheetHost));
  // Tells this failure from others that also exit with 1, such as a refused connection or an error
  // status.
  EXPECT_THAT(errors.str(), ::testing::HasSubstr("Transfer too slow: "));
}

TEST_F(CheckCommand, fetchMarkersRatesEveryMarkerPictureAndFlagsPairsTheTrackerMayConfuse) {
  LoopbackServer server;
  OpenCvPictures pictures;
  // Served below under two names, which makes those two markers a pair the tracker cannot tell
  // apart.
  const Picture textured = makeMarkerPicture(5);
  // Flat colour with one soft disc: next to no corners.
  Picture flat{320, 240, 3, std::vector<std::uint8_t>(320 * 240 * 3, 200)};
  // Paints a disc of radius 60 around the centre (160, 120). The index points at the first channel
  // of a pixel, so only that one drops from 200 to 40 and the other two stay as they are.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if ((x - 160) * (x - 160) + (y - 120) * (y - 120) < 60 * 60) flat.pixels[(y * 320 + x) * 3] = 40;
  server.setFile("/m/textured.png", pictures.encodePng(textured).value(), "image/png");
  server.setFile("/m/copy.png", pictures.encodePng(textured).value(), "image/png");
  server.setFile("/m/flat.png", pictures.encodePng(flat).value(), "image/png");
  // Downloads without an error but cannot be decoded, unlike missing.png in the table, which the
  // server was never given. The two must be reported with different messages.
  server.setFile("/m/notapicture.png", "<html>moved</html>", "text/html");
  std::string host = server.url("");
  if (host.back() == '/') host.pop_back();
  const std::string path = write("t.csv", "Number,ImageTargetName,ImageTargetURL,ImageURL\n"
                                          "1,Good," + host + "/m/textured.png,https://a/p.png\n"
                                          "2,Flat," + host + "/m/flat.png,https://a/p.png\n"
                                          "3,Copy," + host + "/m/copy.png,https://a/p.png\n"
                                          "4,Gone," + host + "/m/missing.png,https://a/p.png\n"
                                          "5,Page," + host + "/m/notapicture.png,https://a/p.png\n");
  const CliRun r = runQuillmark({"check", path, "--fetch-markers", "--format", "json"});
  // Two of the five pictures cannot be rated, yet the table is accepted: trouble with a picture is
  // reported in its rating and does not change the exit code.
  ASSERT_EQ(r.code, 0);
  const auto ratings = nlohmann::json::parse(r.out)["ratings"];
  ASSERT_EQ(ratings["markers"].size(), 5u);
  const auto& good = ratings["markers"][0];
  EXPECT_GE(good["score"].get<int>(), kGoodMarkerScore);
  EXPECT_EQ(good["good"], true);
  // Wide bounds that only rule out an absurd width; the exact value may move when the rating is
  // tuned.
  EXPECT_GT(good["smallestWidthCm"].get<double>(), 1.0);
  EXPECT_LT(good["smallestWidthCm"].get<double>(), 60.0);
  const auto& poor = ratings["markers"][1];
  EXPECT_LT(poor["score"].get<int>(), kGoodMarkerScore);
  EXPECT_THAT(poor["lowers"].dump(), ::testing::HasSubstr("few corners"));
  EXPECT_THAT(ratings["markers"][3]["error"].get<std::string>(), ::testing::StartsWith("could not be downloaded"));
  EXPECT_THAT(ratings["markers"][4]["error"].get<std::string>(), ::testing::StartsWith("is no picture"));
  ASSERT_EQ(ratings["confusable"].size(), 1u) << ratings["confusable"].dump();
  // These are table rows, not record numbers: Good is record 1 in row 2 and Copy is record 3 in
  // row 4. It must be the only pair, so the flat picture may not be matched with either.
  EXPECT_EQ(ratings["confusable"][0]["rows"], nlohmann::json::array({2, 4}));

  // Runs the check once more for the text form, which has to name the same pair by the same rows.
  const CliRun text = runQuillmark({"check", path, "--fetch-markers"});
  EXPECT_THAT(text.out, ::testing::HasSubstr("row 2 (Good): "));
  EXPECT_THAT(text.out, ::testing::HasSubstr("rows 2 and 4 may be taken for one another by the tracker"));
}

}  // namespace
}  // namespace qm::test
