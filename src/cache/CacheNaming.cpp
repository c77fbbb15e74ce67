/*
 * Turns a URL into a checked file path in the data folder, and a file name into a picture format.
 * A name is first cut from the URL, then tested; the first test it fails sets the refusal and
 * leaves the path empty, so callers must ask ok() before using the path. Nothing here touches the
 * disk.
 */
#include "cache/CacheNaming.h"

#include <algorithm>

namespace qm {

std::vector<std::string> splitAt(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (;;) {
    const auto end = s.find(sep, begin);
    parts.push_back(s.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

std::string_view cacheNameOf(std::string_view url) {
  const auto slash = url.rfind('/');
  // A '/' inside a query counts too: "h/a.png?u=x/y" gives "y".
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

CacheEntry cacheEntryFor(std::string_view url, const std::string& dataFolder,
                         const std::vector<std::string>& reserved) {
  CacheEntry e;
  e.name = std::string(cacheNameOf(url));
  if (e.name.empty()) {
    e.refusal = "the URL ends with '/', so it names no file";
  } else if (e.name == "." || e.name == "..") {
    e.refusal = "'" + e.name + "' is not a file name";
  } else if (e.name.find('\0') != std::string::npos) {
    e.refusal = "the name holds a NUL character";
  } else if (e.name.size() > 255) {
    e.refusal = "the name is longer than a file name may be";
  } else if (std::find(reserved.begin(), reserved.end(), e.name) != reserved.end()) {
    e.refusal = "'" + e.name + "' is one of the system's own files";
  } else {
    // The separator is added only when needed: "data" and "data/" both give "data/a.png", and an
    // empty folder leaves the bare name.
    e.path = dataFolder.empty() || dataFolder.back() == '/' ? dataFolder + e.name : dataFolder + "/" + e.name;
  }
  return e;
}

StoredFormat storedFormatOf(std::string_view name) {
  auto has = [&](std::string_view s) { return name.find(s) != std::string_view::npos; };
  // The ending may stand anywhere in the name, so "a.png?v=2" is Png; PNG is tested first and wins
  // when both occur. Mixed case such as ".Png" matches neither.
  if (has(".png") || has(".PNG")) return StoredFormat::Png;
  if (has(".jpg") || has(".JPG")) return StoredFormat::Jpg;
  return StoredFormat::NotStored;
}

}  // namespace qm
