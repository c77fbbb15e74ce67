/*
 * Gives a test a folder of its own and the means to look at what was written there.
 * listTemporaries narrows the result of listFiles, so it shares its relative paths and order.
 */
#include "support/TempFolder.h"

#include "platform/Files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace qm::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so path_ is taken from pattern
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> listFiles(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // A folder that cannot be opened yields the end iterator, hence an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> listTemporaries(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (std::string& f : listFiles(folder))
    if (std::filesystem::path(f).parent_path().filename() == kTemporariesFolder) out.push_back(std::move(f));
  return out;
}

}  // namespace qm::test
