#pragma once
// What the browser's storage itself holds for a file of the persistent folder, read from
// IndexedDB and not from the file system in memory: a save that never reached storage, or
// a removal that was never written through, shows here and nowhere else.
//
//   StoredFile stored(dataFolder() + "/count.txt");  // the read starts now...
//   EXPECT_EQ(stored.take(), "9");                   // ...and is waited for here

#include <optional>
#include <string>

namespace qm::test::web {

class StoredFile {
 public:
  // Starts reading path (absolute, inside dataFolder()) in a transaction of its own, which
  // sees every save that ended before this call and none that starts after it. The first
  // one opens the database and waits for it: it cannot be made in a callback, which must
  // not wait; later ones start at once.
  explicit StoredFile(const std::string& path);
  StoredFile(const StoredFile&) = delete;
  StoredFile& operator=(const StoredFile&) = delete;
  ~StoredFile();

  // The stored contents; nullopt when storage holds no file there. Waits for the answer
  // (waitUntil); a read that fails or never ends is a test failure, and nullopt.
  std::optional<std::string> take();

 private:
  std::string path_;
  int id_ = 0;
};

// StoredFile(path).take().
std::optional<std::string> storedFile(const std::string& path);

}  // namespace qm::test::web
