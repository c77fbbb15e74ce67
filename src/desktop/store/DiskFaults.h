#pragma once
// Fault injection for the desktop file layer. Every write, sync and rename that the file
// layer, the HTTP client's downloads and the preference store make goes through the calls
// below; a test arms a fault to make the Nth of them fail (once, or from then on) and so
// shows that no failure loses the old content. Unarmed they are the plain system calls.
//
//   DiskFaults::arm({DiskOperation::Rename, 1, DiskFault::Once, "markers.csv"});
//   ...
//   DiskFaults::disarm();

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

enum class DiskOperation { Write, Sync, Rename };

struct DiskFault {
  enum Repeat { Once, FromThenOn };

  DiskOperation operation = DiskOperation::Write;
  int nth = 1;  // the first call to fail, counted from arming, from 1
  Repeat repeat = Once;
  // Only calls on files whose path holds this are counted; empty: every file.
  std::string pathPart;
  int error = EIO;
};

class DiskFaults {
 public:
  static void arm(DiskFault fault);
  static void disarm();
  // Calls of the armed fault's operation on its files since arming, failed ones included.
  static int calls();

  // The file layer's system calls. path names the file the descriptor belongs to (for a
  // folder sync, the folder). Each returns as the system call does, with errno set.
  static ssize_t write(int fd, const void* data, std::size_t size, std::string_view path);
  static int sync(int fd, std::string_view path);
  static int rename(const char* from, const char* to);
  // Counts one call of operation on path: 0, or the errno it must fail with.
  static int injectedError(DiskOperation operation, std::string_view path);

  // The name of an SQLite file system that counts the database's writes and syncs here
  // (registered on first use; the default one does the work).
  static const char* sqliteVfs();
};

}  // namespace qm
