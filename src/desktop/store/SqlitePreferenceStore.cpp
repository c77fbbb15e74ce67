#include "desktop/store/SqlitePreferenceStore.h"

#include "platform/Log.h"
#include "desktop/store/DiskFaults.h"

#include <sqlite3.h>

#include <filesystem>
#include <utility>

namespace qm {
namespace {

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return nullptr;
  return Statement(s);
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::string text(sqlite3_stmt* s, int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

// Makes sure db is a preference database and reads every value. The first read is where
// SQLite notices that a file is not a database at all, which the caller needs to tell
// apart from a folder it cannot open.
Result<std::map<std::string, int>> load(sqlite3* db, const std::string& path) {
  if (!exec(db, "SELECT count(*) FROM sqlite_schema")) {
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOTADB)
      return Error{"Preferences file is not a database: " + path};
    return Error{"Cannot read the preferences " + path + ": " + sqlite3_errmsg(db)};
  }
  // A power cut right after a save must not take the save back: FULL syncs the journal
  // and the database before the commit counts.
  if (!exec(db, "PRAGMA synchronous = FULL") ||
      !exec(db,
            "CREATE TABLE IF NOT EXISTS preferences ("
            " key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID")) {
    return Error{"Cannot prepare the preferences " + path + ": " + sqlite3_errmsg(db)};
  }
  Statement select = prepare(db, "SELECT key, value FROM preferences");
  if (!select) return Error{"Preferences file " + path + " is not a preference database: " + sqlite3_errmsg(db)};
  std::map<std::string, int> values;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) values[text(select.get(), 0)] = sqlite3_column_int(select.get(), 1);
  if (rc != SQLITE_DONE) return Error{"Cannot read the preferences " + path + ": " + sqlite3_errmsg(db)};
  return values;
}

}  // namespace

Result<std::unique_ptr<SqlitePreferenceStore>> SqlitePreferenceStore::open(const std::string& path, DebugLog* log) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 DiskFaults::sqliteVfs());
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Error{"Cannot open the preferences " + path + ": " + why};
  }
  sqlite3_extended_result_codes(db, 1);
  // Another running copy of the viewer may be saving at the same moment.
  sqlite3_busy_timeout(db, 2000);
  auto values = load(db, path);
  if (!values) {
    sqlite3_close(db);
    return Error{values.error()};
  }
  std::unique_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore(db, path, log));
  store->values_ = std::move(*values);
  return store;
}

SqlitePreferenceStore::SqlitePreferenceStore(sqlite3* db, std::string path, DebugLog* log)
    : db_(db), path_(std::move(path)), log_(log) {}

SqlitePreferenceStore::~SqlitePreferenceStore() {
  if (!pending_.empty()) {
    if (Status saved = save(); !saved && log_) log_->write("Preferences were not saved: " + saved.error());
  }
  sqlite3_close(db_);
}

bool SqlitePreferenceStore::has(const std::string& key) const { return values_.count(key) != 0; }

int SqlitePreferenceStore::get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void SqlitePreferenceStore::set(const std::string& key, int value) {
  values_[key] = value;
  pending_[key] = value;
}

void SqlitePreferenceStore::remove(const std::string& key) {
  values_.erase(key);
  pending_[key] = std::nullopt;
}

Status SqlitePreferenceStore::save() {
  if (pending_.empty()) return Status::success();
  auto fail = [this] {
    Error e{"Cannot save the preferences " + path_ + ": " + sqlite3_errmsg(db_)};
    // A failed COMMIT leaves the transaction open; rolling back keeps the file as it was.
    if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
    return e;
  };
  // IMMEDIATE takes the write lock up front, so a busy database fails here and not halfway.
  if (!exec(db_, "BEGIN IMMEDIATE")) return fail();
  Statement upsert = prepare(db_,
                             "INSERT INTO preferences (key, value) VALUES (?1, ?2)"
                             " ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  Statement erase = prepare(db_, "DELETE FROM preferences WHERE key = ?1");
  if (!upsert || !erase) return fail();
  for (const auto& [key, value] : pending_) {
    sqlite3_stmt* s = value ? upsert.get() : erase.get();
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (value) sqlite3_bind_int(s, 2, *value);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return fail();
  }
  if (!exec(db_, "COMMIT")) return fail();
  pending_.clear();
  return Status::success();
}

std::string SqlitePreferenceStore::fileName() const { return std::filesystem::path(path_).filename().string(); }

}  // namespace qm
