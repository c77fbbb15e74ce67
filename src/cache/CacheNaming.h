#pragma once
// The cache naming rule: a URL's cache file is the data folder joined with the text after
// the URL's last '/', kept exactly (query strings and percent-escapes included). Names
// that are not safe file names are refused, so a table row can never make the system
// write outside its data folder or over its own files.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The text after the last '/', or the whole URL when it has none.
std::string_view cacheNameOf(std::string_view url);

// A URL split at every sep, empty parts kept: "a//b/" at '/' gives a, "", b, "".
std::vector<std::string> splitAt(const std::string& s, char sep);

struct CacheEntry {
  std::string name;     // the cache name
  std::string path;     // the data folder joined with the name; empty when refused
  std::string refusal;  // why the name is not used; empty when it is
  bool ok() const { return refusal.empty(); }
};

// reserved: names in the data folder that no URL may take (the marker file, the
// transfer file, the preference store).
CacheEntry cacheEntryFor(std::string_view url, const std::string& dataFolder,
                         const std::vector<std::string>& reserved);

// How a marker picture with this cache name is stored.
enum class StoredFormat { Png, Jpg, NotStored };
StoredFormat storedFormatOf(std::string_view cacheName);

}  // namespace qm
