/*
 * Counts writes, syncs and renames against a single armed fault and makes the chosen ones fail.
 * Calls come in by two routes, the POSIX-style wrappers and a layer over SQLite's default file
 * system, and both ask injectedError before the real work, so an injected failure leaves the disk
 * untouched. The fault and its count are shared by the whole process under one mutex, with an
 * atomic flag in front for unarmed runs. A database takes part only when it is opened with the
 * name sqliteVfs returns.
 */
#include "desktop/store/DiskFaults.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

namespace qm {
namespace {

// The downloads' worker thread syncs and renames while the frame thread writes.
struct Armed {
  std::mutex mutex;
  std::optional<DiskFault> fault;
  // Matching calls since the last arm. Disarming leaves it alone, so it can still be read
  // afterwards.
  int calls = 0;
};

Armed& armed() {
  static Armed a;
  return a;
}

// Read without the lock on every call, so that an unarmed run costs one load.
std::atomic<bool> anyArmed{false};

// --- the SQLite file system: the default one, with writes and syncs counted here first

struct FaultFile {
  // Must stay the first member: SQLite only knows sqlite3_file pointers, and real and pathOf cast
  // them back to FaultFile.
  sqlite3_file base;
  const char* path;     // SQLite keeps the name alive while the file is open
  sqlite3_file* real;   // the default file system's file, right after this struct
};

// A null name asks for the default file system. Ours is registered as non-default, so this does
// not find it and the forwarding cannot loop.
sqlite3_vfs* realVfs() { return sqlite3_vfs_find(nullptr); }
sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }
// SQLite opens temporary files without a name. They get an empty path here, which only a fault
// with an empty pathPart matches.
std::string_view pathOf(sqlite3_file* f) {
  const char* p = reinterpret_cast<FaultFile*>(f)->path;
  return p ? p : "";
}

int fileClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int fileRead(sqlite3_file* f, void* data, int n, sqlite3_int64 offset) {
  return real(f)->pMethods->xRead(real(f), data, n, offset);
}
// SQLite expects its own result codes, so the armed errno only decides whether the write fails and
// is not passed on.
int fileWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
  if (DiskFaults::injectedError(DiskOperation::Write, pathOf(f))) return SQLITE_IOERR_WRITE;
  return real(f)->pMethods->xWrite(real(f), data, n, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int fileSync(sqlite3_file* f, int flags) {
  if (DiskFaults::injectedError(DiskOperation::Sync, pathOf(f))) return SQLITE_IOERR_FSYNC;
  return real(f)->pMethods->xSync(real(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int fileLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int fileReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int fileSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int fileCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int fileShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
  return real(f)->pMethods->xShmMap(real(f), page, size, extend, p);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int n, void** p) {
  return real(f)->pMethods->xFetch(real(f), offset, n, p);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return real(f)->pMethods->xUnfetch(real(f), offset, p); }

// Filled by position, so the order must follow sqlite3_io_methods. Version 3 tells SQLite that the
// shared-memory and fetch entries are there.
const sqlite3_io_methods kFileMethods = {
    3,           fileClose,   fileRead,       fileWrite,      fileTruncate,        fileSync,
    fileSize,    fileLock,    fileUnlock,     fileReserved,   fileControl,         fileSectorSize,
    fileCharacteristics,      fileShmMap,     fileShmLock,    fileShmBarrier,      fileShmUnmap,
    fileFetch,   fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<FaultFile*>(f);
  // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the real
  // open has filled its own.
  file->base.pMethods = nullptr;
  file->path = name;
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  const int rc = realVfs()->xOpen(realVfs(), name, file->real, flags, outFlags);
  // A file the default system did not open must not be closed through us.
  if (file->real->pMethods) file->base.pMethods = &kFileMethods;
  return rc;
}
// Deletes are forwarded uncounted, since DiskOperation has no value for them; the same goes for
// truncation above.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) { return realVfs()->xDelete(realVfs(), name, syncDir); }
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return realVfs()->xAccess(realVfs(), name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return realVfs()->xFullPathname(realVfs(), name, n, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return realVfs()->xDlOpen(realVfs(), name); }
void vfsDlError(sqlite3_vfs*, int n, char* out) { realVfs()->xDlError(realVfs(), n, out); }
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return realVfs()->xDlSym(realVfs(), handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle) { realVfs()->xDlClose(realVfs(), handle); }
int vfsRandomness(sqlite3_vfs*, int n, char* out) { return realVfs()->xRandomness(realVfs(), n, out); }
int vfsSleep(sqlite3_vfs*, int microseconds) { return realVfs()->xSleep(realVfs(), microseconds); }
int vfsCurrentTime(sqlite3_vfs*, double* now) { return realVfs()->xCurrentTime(realVfs(), now); }
int vfsGetLastError(sqlite3_vfs*, int n, char* out) { return realVfs()->xGetLastError(realVfs(), n, out); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
  return realVfs()->xCurrentTimeInt64(realVfs(), now);
}

}  // namespace

// Replaces any earlier fault and starts the count again from zero.
void DiskFaults::arm(DiskFault fault) {
  Armed& a = armed();
  std::lock_guard lock(a.mutex);
  a.fault = std::move(fault);
  a.calls = 0;
  // Raised while the lock is held: a thread that sees it early waits for the mutex and then finds
  // the complete fault.
  anyArmed = true;
}

void DiskFaults::disarm() {
  Armed& a = armed();
  std::lock_guard lock(a.mutex);
  a.fault.reset();
  anyArmed = false;
}

int DiskFaults::calls() {
  Armed& a = armed();
  std::lock_guard lock(a.mutex);
  return a.calls;
}

// Only calls that match both operation and path advance the count. With nth = 2 and pathPart
// "markers.csv", a write to another file changes nothing, the first write to markers.csv returns 0
// and the second returns the error. The third succeeds again under Once and fails under
// FromThenOn.
int DiskFaults::injectedError(DiskOperation operation, std::string_view path) {
  if (!anyArmed) return 0;
  Armed& a = armed();
  std::lock_guard lock(a.mutex);
  // Checked again under the lock, because the fault may have been disarmed since the flag was
  // read.
  if (!a.fault || a.fault->operation != operation) return 0;
  if (!a.fault->pathPart.empty() && path.find(a.fault->pathPart) == std::string_view::npos) return 0;
  const int n = ++a.calls;
  const bool fails = a.fault->repeat == DiskFault::Once ? n == a.fault->nth : n >= a.fault->nth;
  return fails ? a.fault->error : 0;
}

ssize_t DiskFaults::write(int fd, const void* data, std::size_t size, std::string_view path) {
  if (const int e = injectedError(DiskOperation::Write, path)) {
    errno = e;
    return -1;
  }
  // The system call's result goes back as it is, so a caller must still expect short writes.
  return ::write(fd, data, size);
}

int DiskFaults::sync(int fd, std::string_view path) {
  if (const int e = injectedError(DiskOperation::Sync, path)) {
    errno = e;
    return -1;
  }
  return ::fsync(fd);
}

// Matched on the target name, not the source: a fault on "markers.csv" hits the rename that puts a
// temporary file in its place, whatever that file is called.
int DiskFaults::rename(const char* from, const char* to) {
  if (const int e = injectedError(DiskOperation::Rename, to)) {
    errno = e;
    return -1;
  }
  return std::rename(from, to);
}

const char* DiskFaults::sqliteVfs() {
  static const char* const name = [] {
    // SQLite keeps the pointer it is given, so the struct must outlive every connection. The
    // enclosing static initializer fills and registers it once, even when threads race.
    static sqlite3_vfs vfs{};
    sqlite3_vfs* base = realVfs();
    vfs.iVersion = 2;
    // SQLite allocates this many bytes per open file, enough for our struct and the default
    // system's file behind it. If FaultFile takes 24 bytes and the default needs 120, it allocates
    // 144 and real points at byte 24.
    vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = "quillmark-faults";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // 0 keeps it from becoming the default, which realVfs relies on.
    sqlite3_vfs_register(&vfs, 0);
    return vfs.zName;
  }();
  return name;
}

}  // namespace qm
