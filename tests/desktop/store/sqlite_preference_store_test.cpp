/*
 * Runs the preference store against real files in temporary folders, since what matters is what
 * reaches the disk. Values go in through set() and remove(), stay pending in memory, and reach the
 * file in one transaction at save() or at destruction. Tests check both ends: the store's own
 * answers, and the rows a separate SQLite connection finds in the same file. Crash tests fork a
 * child that dies at a chosen point, then reopen its file in the parent. The remaining tests hand
 * open() files and paths it must refuse, or an empty file it must accept.
 */
#include "desktop/store/SqlitePreferenceStore.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace qm::test {
namespace {

using ::testing::HasSubstr;

// A failed open is recorded as a test failure and yields null, so this suits only places where
// opening must succeed. Tests that expect an error, and forked children, call
// SqlitePreferenceStore::open themselves.
std::unique_ptr<SqlitePreferenceStore> openStore(const std::string& path, DebugLog* log = nullptr) {
  auto store = SqlitePreferenceStore::open(path, log);
  EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error());
  return store.ok() ? std::move(*store) : nullptr;
}

// Reads the file with a connection of its own, as another process would see it.
struct RawDatabase {
  // Without SQLITE_OPEN_CREATE a missing file stays missing instead of turning into an empty
  // database. Write access is needed for the triggers that tests add through exec().
  explicit RawDatabase(const std::string& path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr); }
  ~RawDatabase() { sqlite3_close(db); }

  // Gives nullopt when there is no row, which the store's get() cannot tell from a stored 0.
  std::optional<int> stored(const std::string& key) const {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<int> v;
    if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return v;
  }

  // SQLite answers with the single row "ok" for a sound file and with descriptions of the problems
  // otherwise; the first row is enough to tell them apart.
  std::string integrity() const {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    // The text belongs to the statement, so it is copied into out before sqlite3_finalize frees
    // it.
    std::string out = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
    sqlite3_finalize(s);
    return out;
  }

  bool exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  sqlite3* db = nullptr;
};

// Runs child in a forked process, which ends as child decides (it must not return).
// Returns the wait status.
template <typename Child>
int inChildProcess(Child child) {
  const pid_t pid = fork();
  if (pid == 0) {
    child();
    // Reached only if child returns. _exit skips the exit handlers and stream buffers copied from
    // the parent, and keeps the child from running the rest of the tests.
    _exit(100);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// path is initialised from folder, so folder has to be declared first. Tests create the Fixture
// before their stores, which are therefore closed before the folder object is destroyed.
struct Fixture {
  TempFolder folder;
  std::string path = SqlitePreferenceStore::pathIn(folder.str());
};

TEST(SqlitePreferenceStore, aValueSetIsReadBackAtOnceAndAnAbsentKeyReadsZero) {
  Fixture f;
  auto store = openStore(f.path);
  EXPECT_FALSE(store->has("version"));
  EXPECT_EQ(store->get("version"), 0);
  store->set("version", 7);
  store->set("negative", -3);
  EXPECT_TRUE(store->has("version"));
  EXPECT_EQ(store->get("version"), 7);
  EXPECT_EQ(store->get("negative"), -3);
  store->remove("version");
  EXPECT_FALSE(store->has("version"));
  EXPECT_EQ(store->get("version"), 0);
  EXPECT_EQ(store->fileName(), "preferences.sqlite");
}

TEST(SqlitePreferenceStore, savedValuesAndRemovalsSurviveReopeningTheFile) {
  Fixture f;
  {
    auto store = openStore(f.path);
    store->set("version", 3);
    store->set("kept", 1);
    store->set("dropped", 2);
    // This first save puts "dropped" into the file, so the next one has to delete a row and
    // overwrite another, not merely forget pending values.
    ASSERT_TRUE(store->save());
    store->remove("dropped");
    store->set("version", 4);
    ASSERT_TRUE(store->save());
    EXPECT_EQ(store->pendingCount(), 0u);
  }
  auto again = openStore(f.path);
  EXPECT_EQ(again->get("version"), 4);
  EXPECT_EQ(again->get("kept"), 1);
  EXPECT_FALSE(again->has("dropped"));
}

TEST(SqlitePreferenceStore, destroyingTheStoreSavesWhatWasNotSavedYet) {
  Fixture f;
  {
    auto store = openStore(f.path);
    store->set("tutorialSeen", 1);
  }
  // The raw read proves the row is in the file; the next line proves that a new store loads it.
  EXPECT_EQ(RawDatabase(f.path).stored("tutorialSeen"), 1);
  EXPECT_EQ(openStore(f.path)->get("tutorialSeen"), 1);
}

TEST(SqlitePreferenceStore, aFailedSaveWritesNothingAndKeepsTheValuesPendingForTheNextSave) {
  Fixture f;
  auto store = openStore(f.path);
  // A trigger refuses one row of the transaction: the others must not be written either.
  RawDatabase other(f.path);
  // RAISE(ABORT) undoes only the refused statement and leaves the transaction open, so a row
  // written before it disappears only if save() rolls back.
  ASSERT_TRUE(other.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON preferences WHEN NEW.key = 'poison'"
      " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  store->set("good", 1);
  store->set("poison", 2);
  Status saved = store->save();
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error(), HasSubstr("Cannot save the preferences " + f.path));
  EXPECT_THAT(saved.error(), HasSubstr("refused"));
  // The second connection sees committed rows only, so this checks the file, while the next two
  // lines check the store's memory.
  EXPECT_EQ(other.stored("good"), std::nullopt);
  EXPECT_EQ(store->get("good"), 1);
  EXPECT_EQ(store->pendingCount(), 2u);

  ASSERT_TRUE(other.exec("DROP TRIGGER refuse"));
  // Nothing is set again: both values have to come from what the failed save kept pending.
  EXPECT_TRUE(store->save());
  EXPECT_EQ(other.stored("good"), 1);
  EXPECT_EQ(other.stored("poison"), 2);
}

TEST(SqlitePreferenceStore, aSaveThatFailsAtDestructionIsReportedInTheLog) {
  Fixture f;
  // Declared outside the block because the store's destructor, which has no status to return,
  // writes its failure here.
  DebugLog log;
  LogCapture capture(log);
  {
    auto store = openStore(f.path, &log);
    ASSERT_TRUE(RawDatabase(f.path).exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON preferences BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    store->set("lost", 1);
  }
  EXPECT_TRUE(capture.mentions("Preferences were not saved: Cannot save the preferences " + f.path));
}

// Exit ends with status 0 but without clean-up, Abort dies by SIGABRT, and Kill by SIGKILL, which
// no process can catch.
enum class Death { Exit, Abort, Kill };

struct CrashCase {
  const char* name;
  Death death;
};

class SqlitePreferenceStoreCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(SqlitePreferenceStoreCrash, losesOnlyTheValuesSetSinceTheLastSave) {
  Fixture f;
  const Death death = GetParam().death;
  // The store is opened inside the child because an SQLite connection must not be carried across a
  // fork.
  const int status = inChildProcess([&] {
    auto store = SqlitePreferenceStore::open(f.path);
    // Distinct exit codes show which step failed. The parent prints the raw wait status, in which,
    // on Linux, code 101 appears as 101 * 256 = 25856.
    if (!store) _exit(101);
    (*store)->set("saved.a", 1);
    (*store)->set("saved.b", 2);
    // The dividing line of the test: afterwards saved.a must still be 1, not 99, and saved.b must
    // still exist.
    if (!(*store)->save()) _exit(102);
    (*store)->set("unsaved.c", 3);
    (*store)->set("saved.a", 99);
    (*store)->remove("saved.b");
    // The store is never destroyed: no destructor runs in any of these deaths.
    if (death == Death::Exit) _exit(0);
    if (death == Death::Abort) std::abort();
    raise(SIGKILL);
  });
  if (death == Death::Exit) ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  else ASSERT_TRUE(WIFSIGNALED(status)) << status;

  auto store = openStore(f.path);
  EXPECT_EQ(store->get("saved.a"), 1);
  EXPECT_EQ(store->get("saved.b"), 2);
  EXPECT_FALSE(store->has("unsaved.c"));
  EXPECT_EQ(RawDatabase(f.path).integrity(), "ok");
}

INSTANTIATE_TEST_SUITE_P(Deaths, SqlitePreferenceStoreCrash,
                         ::testing::Values(CrashCase{"exitWithoutCleanUp", Death::Exit},
                                           CrashCase{"abort", Death::Abort}, CrashCase{"killed", Death::Kill}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqlitePreferenceStore, aProcessKilledWhileSavingLeavesOneWholeSave) {
  Fixture f;
  constexpr int kKeys = 40;
  // The child writes one byte here after its third save, so the parent never kills it before there
  // is something to find.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    auto store = SqlitePreferenceStore::open(f.path);
    if (!store) _exit(101);
    // Each save writes one generation number into every key, so a half-applied save
    // would show as keys that disagree.
    for (int generation = 1;; ++generation) {
      for (int k = 0; k < kKeys; ++k) (*store)->set("key" + std::to_string(k), generation);
      if (!(*store)->save()) _exit(102);
      if (generation == 3 && write(ready[1], "r", 1) != 1) _exit(103);
    }
  }
  // With the parent's copy of the write end closed, a child that dies early makes read() return 0
  // instead of blocking forever.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  usleep(30 * 1000);  // into the middle of some later save
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // Being ended by a signal shows that the child was still in its save loop when killed.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;

  auto store = openStore(f.path);
  // Any key can serve as the reference. A kill during save 12 may leave all keys at 11 or all at
  // 12, but no mixture.
  const int generation = store->get("key0");
  EXPECT_GE(generation, 3);
  for (int k = 0; k < kKeys; ++k) EXPECT_EQ(store->get("key" + std::to_string(k)), generation) << "key" << k;
  EXPECT_EQ(RawDatabase(f.path).integrity(), "ok");
}

struct BadFileCase {
  const char* name;
  std::string content;
  const char* error;  // the start of the error, followed by the path
};

class SqlitePreferenceStoreBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(SqlitePreferenceStoreBadFile, failsToOpenWithAClearErrorAndCanBeReplaced) {
  Fixture f;
  // The temporary stream is flushed and closed at the end of this statement, before the store
  // opens the file.
  std::ofstream(f.path, std::ios::binary) << GetParam().content;
  auto store = SqlitePreferenceStore::open(f.path);
  ASSERT_FALSE(store.ok());
  EXPECT_THAT(store.error(), HasSubstr(GetParam().error + f.path));

  // What the caller does about it: delete the file and start over.
  ASSERT_EQ(std::remove(f.path.c_str()), 0);
  auto fresh = openStore(f.path);
  fresh->set("version", 1);
  EXPECT_TRUE(fresh->save());
}

// A real store whose first page, after the file header, is overwritten: SQLite takes it
// for a database and then finds the schema unreadable.
std::string damagedDatabase() {
  TempFolder folder;
  const std::string path = (folder / "store.sqlite").string();
  // The temporary store is destroyed at the end of this statement, which saves the value and
  // closes the file before it is read.
  openStore(path)->set("version", 1);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // SQLite's file header takes the first 100 bytes. Keeping it lets the file pass as a database,
  // while everything after it, later pages included, becomes unreadable.
  for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = '\xff';
  return bytes;
}

// The first two contents lack SQLite's header and are refused as no database; the third has it and
// fails only on reading, hence the different message.
INSTANTIATE_TEST_SUITE_P(
    Files, SqlitePreferenceStoreBadFile,
    ::testing::Values(BadFileCase{"text", "version=3\ntutorial=1\n", "Preferences file is not a database: "},
                      BadFileCase{"bytes", std::string(4096, '\x5a'), "Preferences file is not a database: "},
                      BadFileCase{"damagedDatabase", damagedDatabase(),
                                  "Cannot read the preferences "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqlitePreferenceStore, aDatabaseOfAnotherShapeIsNotTakenForAStore) {
  Fixture f;
  {
    sqlite3* db = nullptr;
    sqlite3_open(f.path.c_str(), &db);
    // A valid database whose table has the expected name but neither a key nor a value column, so
    // checking the table's name alone would not be enough.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE preferences (name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  auto store = SqlitePreferenceStore::open(f.path);
  ASSERT_FALSE(store.ok());
  EXPECT_THAT(store.error(), HasSubstr("Preferences file " + f.path + " is not a preference database"));
}

TEST(SqlitePreferenceStore, aPathThatCannotHoldAFileFailsToOpen) {
  Fixture f;
  // SQLite creates a missing file but not a missing folder.
  auto store = SqlitePreferenceStore::open((f.folder / "missing" / "preferences.sqlite").string());
  ASSERT_FALSE(store.ok());
  EXPECT_THAT(store.error(), HasSubstr("Cannot open the preferences " + (f.folder / "missing").string()));
}

// SQLite takes a file of zero bytes for an empty database, so this must open, unlike the bad files
// above.
TEST(SqlitePreferenceStore, anEmptyFileIsAnEmptyStore) {
  Fixture f;
  std::ofstream(f.path).close();  // what a crash right after creating the file leaves
  auto store = openStore(f.path);
  EXPECT_FALSE(store->has("version"));
}

}  // namespace
}  // namespace qm::test
