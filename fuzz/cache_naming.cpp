// The cache naming rule on any URL: a name it accepts is a plain file name directly in
// the data folder, never one of the system's own files.

#include "FuzzCheck.h"
#include "cache/CacheNaming.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The bytes go in as pointer and length, so empty input and embedded zero bytes reach the naming
// functions as they are.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kFolder = "/data/quillmark";
  // Both spellings are listed because the comparison with these names below is case-sensitive.
  static const std::vector<std::string> kReserved = {"markers.csv", "Markers.csv", "preferences.sqlite",
                                                     "preferences.sqlite-journal"};
  const std::string_view url(reinterpret_cast<const char*>(data), size);

  const std::string_view name = qm::cacheNameOf(url);
  QM_FUZZ_CHECK(name.find('/') == std::string_view::npos);
  // The name has to be a tail of the URL itself. An empty name passes here, and is turned down
  // only for an accepted entry.
  QM_FUZZ_CHECK(url.ends_with(name));

  const qm::CacheEntry entry = qm::cacheEntryFor(url, kFolder, kReserved);
  QM_FUZZ_CHECK(entry.name == name);
  if (!entry.ok()) {
    // A refused entry keeps its name but carries no path, so a caller has nowhere to write.
    QM_FUZZ_CHECK(entry.path.empty());
  } else {
    QM_FUZZ_CHECK(entry.path == kFolder + "/" + entry.name);
    QM_FUZZ_CHECK(!entry.name.empty() && entry.name != "." && entry.name != "..");
    QM_FUZZ_CHECK(entry.name.find('\0') == std::string::npos && entry.name.size() <= 255);
    for (const std::string& r : kReserved) QM_FUZZ_CHECK(entry.name != r);
    const std::filesystem::path path(entry.path);
    QM_FUZZ_CHECK(path.parent_path() == kFolder);
    QM_FUZZ_CHECK(path.lexically_normal() == path);
  }
  const qm::StoredFormat format = qm::storedFormatOf(name);
  // A three-character name such as "png" must come out as NotStored.
  QM_FUZZ_CHECK(format == qm::StoredFormat::NotStored || name.size() >= 4);
  return 0;
}
