// A second launch with a newer table, where the disk fails the Nth write, sync or rename
// of one file, for every N the launch reaches, once or from then on: the marker file, the
// fetched table, a re-encoded marker picture and the preference store each keep their old
// content (a file renamed into place before a failed folder sync holds the new one, whole)
// and the failure has its debug line.

#include "desktop/store/DiskFaults.h"
#include "support/launch/LaunchScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "Number,ImageTargetName,ImageTargetURL,ContentType,ImageURL,Version\n";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The store's file as another program sees it: every key and value, after SQLite's own
// integrity check (which also rolls back a save that broke off).
struct StoredPreferences {
  std::string integrity;
  std::map<std::string, int> values;
};

StoredPreferences readPreferences(const std::string& path) {
  StoredPreferences out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    out.integrity = "cannot open";
    sqlite3_close(db);
    return out;
  }
  auto rows = [](void* target, int, char** values, char**) {
    *static_cast<std::string*>(target) += values[0] ? values[0] : "";
    return 0;
  };
  sqlite3_exec(db, "PRAGMA integrity_check", rows, &out.integrity, nullptr);
  sqlite3_exec(
      db, "SELECT key, value FROM preferences",
      [](void* target, int, char** v, char**) {
        (*static_cast<std::map<std::string, int>*>(target))[v[0]] = std::atoi(v[1]);
        return 0;
      },
      &out.values, nullptr);
  sqlite3_close(db);
  return out;
}

struct DiskCase {
  const char* name;
  const char* file;  // the fault counts calls on paths that hold this
  DiskOperation operation;
  const char* logged;
  // The file layer's sync that follows the rename (its folder's), whose failure leaves the
  // new content in place; 0 when the writer has none.
  int syncAfterRename;
};

struct DiskLaunch {
  TestPlatform platform;
  LoopbackServer server;
  std::unique_ptr<LaunchScene> scene;
  std::string firstTable, secondTable, firstPicture;

  std::string cached(const std::string& name) const { return platform.dataFolder + "/" + name; }

  std::string table(int versionOfB, const std::string& note) {
    return kHeader + "10,A," + server.url("/m/a.png") + ",image,,1\n" + "11,B," + server.url("/m/b.png") +
           ",image," + note + "," + std::to_string(versionOfB) + "\n" + "12,C," + server.url("/m/c.jpg") +
           ",image,,1\n";
  }

  bool launch(const std::string& sheet) {
    scene.reset();
    scene = std::make_unique<LaunchScene>(platform, server);
    scene->serveSheet(sheet);
    return scene->runUntilPassEnds();
  }

  // The first launch stores everything; the second has row B's version risen, so its
  // picture is fetched and stored again and its version saved anew.
  bool firstLaunch() {
    server.setFile("/m/a.png", samplePng(1), "image/png");
    server.setFile("/m/b.png", samplePng(2), "image/png");
    server.setFile("/m/c.jpg", samplePng(3), "image/png");
    firstTable = table(1, "first");
    secondTable = table(2, "second");
    if (!launch(firstTable)) return false;
    firstPicture = readFile(cached("b.png"));
    return true;
  }
  bool secondLaunch() { return launch(secondTable); }
};

const DiskCase kCases[] = {
    {"markerFileWrite", "markers.csv", DiskOperation::Write, "<color=red>Could not store the marker file: Cannot write ", 0},
    {"markerFileSync", "markers.csv", DiskOperation::Sync, "<color=red>Could not store the marker file: ", 2},
    {"markerFileRename", "markers.csv", DiskOperation::Rename,
     "<color=red>Could not store the marker file: Cannot replace ", 0},
    {"fetchedTableWrite", "Markers.csv", DiskOperation::Write, "Marker table fetch failed: Cannot write file ", 0},
    {"fetchedTableSync", "Markers.csv", DiskOperation::Sync, "Marker table fetch failed: Cannot write file ", 0},
    {"fetchedTableRename", "Markers.csv", DiskOperation::Rename, "Marker table fetch failed: Cannot write file ", 0},
    {"markerPictureWrite", "b.png", DiskOperation::Write, "<color=red>Could not store the marker picture ", 0},
    {"markerPictureSync", "b.png", DiskOperation::Sync, "<color=red>Could not store the marker picture ", 2},
    {"markerPictureRename", "b.png", DiskOperation::Rename, "<color=red>Could not store the marker picture ", 0},
    {"preferenceWrite", "preferences.sqlite", DiskOperation::Write,
     "<color=red>Could not save the cached version of row ", 0},
    {"preferenceSync", "preferences.sqlite", DiskOperation::Sync,
     "<color=red>Could not save the cached version of row ", 0},
};

// What each file must hold afterwards; renamed: the new content was in place when the
// fault struck.
void checkMarkerFile(DiskLaunch& l, bool renamed) {
  EXPECT_TRUE(readFile(l.cached("markers.csv")) == (renamed ? l.secondTable : l.firstTable));
}

void check(const DiskCase& c, DiskLaunch& l, bool renamed, DiskFault::Repeat repeat) {
  const std::string file = c.file;
  if (file == "markers.csv") {
    checkMarkerFile(l, renamed);
  } else if (file == "Markers.csv") {
    EXPECT_TRUE(readFile(l.cached("Markers.csv")) == l.firstTable) << "the fetched table was replaced";
    EXPECT_TRUE(l.platform.capture.mentions("Reading the stored marker file instead."));
    checkMarkerFile(l, false);
  } else if (file == "b.png") {
    // The risen version threw the old picture away before the pass fetched it again.
    if (renamed) {
      EXPECT_TRUE(readFile(l.cached("b.png")) == l.firstPicture);
    } else {
      EXPECT_FALSE(fs::exists(l.cached("b.png")));
    }
  } else {
    const StoredPreferences stored = readPreferences(l.cached(SqlitePreferenceStore::kFileName));
    EXPECT_EQ(stored.integrity, "ok");
    EXPECT_EQ(stored.values.at("version0"), 1);
    EXPECT_EQ(stored.values.at("version2"), 1);
    // Saved again by a later row's save once the fault is over; never anything else.
    if (repeat == DiskFault::FromThenOn) {
      EXPECT_EQ(stored.values.at("version1"), 1);
    } else {
      EXPECT_THAT(stored.values.at("version1"), ::testing::AnyOf(1, 2));
    }
  }
}

class DiskFaultDuringALaunch : public ::testing::TestWithParam<DiskCase> {
 protected:
  void TearDown() override { DiskFaults::disarm(); }
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

TEST_P(DiskFaultDuringALaunch, everyFailingCallLeavesTheOldContentAndADebugLine) {
  const DiskCase& c = GetParam();
  // How many such calls a whole second launch makes.
  int calls = 0;
  {
    DiskLaunch counting;
    ASSERT_TRUE(counting.firstLaunch());
    DiskFaults::arm({c.operation, INT_MAX, DiskFault::Once, c.file});
    ASSERT_TRUE(counting.secondLaunch());
    calls = DiskFaults::calls();
    DiskFaults::disarm();
  }
  ASSERT_GT(calls, 0) << "the launch never reaches the fault";
  RecordProperty("faultCases", 2 * calls);

  for (int n = 1; n <= calls; ++n) {
    for (DiskFault::Repeat repeat : {DiskFault::Once, DiskFault::FromThenOn}) {
      SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) +
                   (repeat == DiskFault::Once ? ", once" : ", from then on"));
      DiskLaunch l;
      ASSERT_TRUE(l.firstLaunch());
      l.platform.capture.clear();
      DiskFaults::arm({c.operation, n, repeat, c.file});
      ASSERT_TRUE(l.secondLaunch());
      DiskFaults::disarm();
      EXPECT_TRUE(l.platform.capture.mentions(c.logged)) << c.logged;
      EXPECT_TRUE(l.platform.capture.mentions("Input/output error") ||
                  l.platform.capture.mentions("disk I/O error"));
      check(c, l, c.operation == DiskOperation::Sync && n == c.syncAfterRename, repeat);
      EXPECT_THAT(listTemporaries(l.platform.dataFolder), ::testing::IsEmpty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Disk, DiskFaultDuringALaunch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
