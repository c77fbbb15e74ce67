#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when
// the test ends.

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Every file name below folder, relative to it, sorted.
std::vector<std::string> listFiles(const std::filesystem::path& folder);
// The whole content of a file; empty when it cannot be read.
std::string fileText(const std::filesystem::path& file);
// The files of listFiles that are writers' temporaries, which must never outlive their work.
std::vector<std::string> listTemporaries(const std::filesystem::path& folder);

}  // namespace qm::test
