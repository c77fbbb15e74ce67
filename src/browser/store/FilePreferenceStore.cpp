/*
 * Loads integer preferences from a JSON object into a map and writes the whole map back on save.
 * Lookups and changes touch the map alone, so a change that is not followed by save() is lost with
 * the object.
 */
#include "browser/store/FilePreferenceStore.h"

#include "platform/Files.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace qm {

Result<std::unique_ptr<FilePreferenceStore>> FilePreferenceStore::open(Files& files, std::string fileName) {
  std::map<std::string, int> values;
  if (auto text = files.readAll(fileName)) {
    // With exceptions off, broken JSON parses to a discarded value, which is no object and so
    // fails the next test.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return Error{"Cannot read the preferences in " + fileName + ": not a preference file"};
    for (const auto& [key, value] : json.items()) {
      if (!value.is_number_integer())
        return Error{"Cannot read the preferences in " + fileName + ": \"" + key + "\" is not a whole number"};
      values[key] = value.get<int>();
    }
  }
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<FilePreferenceStore>(new FilePreferenceStore(files, std::move(fileName), std::move(values)));
}

FilePreferenceStore::FilePreferenceStore(Files& files, std::string fileName, std::map<std::string, int> values)
    : files_(files), fileName_(std::move(fileName)), values_(std::move(values)) {}

bool FilePreferenceStore::has(const std::string& key) const { return values_.count(key) > 0; }

int FilePreferenceStore::get(const std::string& key) const {
  auto it = values_.find(key);
  // An absent key reads as 0, the same as a stored 0; has() tells them apart.
  return it == values_.end() ? 0 : it->second;
}

void FilePreferenceStore::set(const std::string& key, int value) { values_[key] = value; }

void FilePreferenceStore::remove(const std::string& key) { values_.erase(key); }

Status FilePreferenceStore::save() {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : values_) json[key] = value;
  if (Status written = files_.writeAll(fileName_, json.dump()); !written)
    return Error{"Cannot save the preferences: " + written.error()};
  return Status::success();
}

}  // namespace qm
