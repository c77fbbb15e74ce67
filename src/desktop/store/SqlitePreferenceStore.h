#pragma once
// The preference store in an SQLite database file. Every value is held in memory, so has
// and get never touch the disk; set and remove are pending until save writes them all in
// one transaction. Destroying the store saves what is still pending, which is how a normal
// quit keeps the user's values; a crash loses only what was set since the last save.
//
//   auto store = SqlitePreferenceStore::open(SqlitePreferenceStore::pathIn(dataFolder));
//   if (!store) { /* not a database: the caller may delete the file and open again */ }

#include "engine/Result.h"
#include "platform/PreferenceStore.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;

namespace qm {

class DebugLog;

class SqlitePreferenceStore final : public PreferenceStore {
 public:
  static constexpr const char* kFileName = "preferences.sqlite";
  // Where the store's file goes in a data folder.
  static std::string pathIn(const std::string& dataFolder, const std::string& fileName = kFileName) {
    return dataFolder + "/" + fileName;
  }

  // Opens the database at path, creating it when missing. Fails when the file cannot be
  // opened or is not a preference database. log, when given, hears of a save that fails
  // when the store is destroyed, since nobody is left to read the Status then.
  static Result<std::unique_ptr<SqlitePreferenceStore>> open(const std::string& path,
                                                             DebugLog* log = nullptr);

  SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
  SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;
  ~SqlitePreferenceStore() override;

  bool has(const std::string& key) const override;
  int get(const std::string& key) const override;
  void set(const std::string& key, int value) override;
  void remove(const std::string& key) override;
  // Writes every pending change in one transaction. On failure nothing is written and the
  // changes stay pending, so a later save can still make them durable.
  Status save() override;
  std::string fileName() const override;

  const std::string& path() const { return path_; }
  // Keys set or removed since the last successful save.
  std::size_t pendingCount() const { return pending_.size(); }

 private:
  SqlitePreferenceStore(sqlite3* db, std::string path, DebugLog* log);

  sqlite3* db_;
  std::string path_;
  DebugLog* log_;
  std::map<std::string, int> values_;
  // A key's pending change: its new value, or nullopt when it was removed.
  std::map<std::string, std::optional<int>> pending_;
};

}  // namespace qm
