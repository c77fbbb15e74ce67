#pragma once
// The preference store of the browser: every value in memory, saved as one JSON file in
// the data folder through Files::writeAll, whose rename makes a save all or nothing. A
// file rather than the page's localStorage so that the values live and go with the rest
// of the viewer's data, in the one store the browser keeps for it, saved with it.
//
//   WebFiles files(folder);
//   auto preferences = FilePreferenceStore::open(files);

#include "engine/Result.h"
#include "platform/PreferenceStore.h"

#include <map>
#include <memory>
#include <string>

namespace qm {

class Files;

class FilePreferenceStore final : public PreferenceStore {
 public:
  static constexpr const char* kFileName = "preferences.json";

  // Reads the values kept in fileName of the data folder (none when it is missing). Fails
  // when the file is there and is not a preference file, so that a save cannot overwrite
  // what it does not understand; the caller may remove it and open again.
  static Result<std::unique_ptr<FilePreferenceStore>> open(Files& files, std::string fileName = kFileName);

  bool has(const std::string& key) const override;
  int get(const std::string& key) const override;
  void set(const std::string& key, int value) override;
  void remove(const std::string& key) override;
  // Writes every value at once. On failure the file keeps the values of the last save.
  Status save() override;
  std::string fileName() const override { return fileName_; }

 private:
  FilePreferenceStore(Files& files, std::string fileName, std::map<std::string, int> values);

  Files& files_;
  std::string fileName_;
  std::map<std::string, int> values_;
};

}  // namespace qm
