#include "web/support/StoredFile.h"

#include "web/support/WebTest.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

namespace qm::test::web {
namespace {

// The database and its store are the ones the file system's IndexedDB backend keeps the
// folder in: named by the folder, one entry a path. The connection is opened once and kept,
// so that a read can start the moment it is asked for: a transaction made later than a save's
// would wait for that save and see what it wrote. It closes when the database is to change.
// 1 when the connection is open, 0 while it opens, -1 when there is no database.
EM_JS(int, qm_test_stored_open, (const char* folder), {
  const stored = Module.qmStored || (Module.qmStored = { next: 1, reads: new Map(), db: null, opening: false, none: false });
  if (stored.db) return 1;
  if (stored.none) {
    stored.none = false;  // the next read looks again
    return -1;
  }
  if (stored.opening) return 0;
  stored.opening = true;
  const open = indexedDB.open(UTF8ToString(folder));
  // No database: nothing was ever stored. Made here it would stand in the way of the real one.
  open.onupgradeneeded = () => open.transaction.abort();
  open.onerror = (e) => {
    e.preventDefault();
    stored.opening = false;
    stored.none = true;
  };
  open.onsuccess = () => {
    stored.opening = false;
    stored.db = open.result;
    stored.db.onversionchange = () => {
      stored.db.close();
      stored.db = null;
    };
  };
  return 0;
});

// The reads by id, each { done, contents (a Uint8Array, or null for no file), error }.
EM_JS(int, qm_test_stored_begin, (const char* path), {
  const stored = Module.qmStored;
  const id = stored.next++;
  const read = { done: false, contents: null, error: "" };
  stored.reads.set(id, read);
  const end = (contents, error) => {
    read.done = true;
    read.contents = contents;
    read.error = error;
  };
  const key = UTF8ToString(path);
  const db = stored.db;
  if (!db || !db.objectStoreNames.contains("FILE_DATA")) {
    end(null, "");
    return id;
  }
  const get = db.transaction(["FILE_DATA"], "readonly").objectStore("FILE_DATA").get(key);
  get.onsuccess = () => {
    const entry = get.result;
    end(entry && entry.contents ? new Uint8Array(entry.contents) : null, "");
  };
  get.onerror = (e) => {
    e.preventDefault();
    end(null, "cannot read " + key + ": " + get.error);
  };
  return id;
});

// -1 while the read runs, -2 when it failed, -3 when there is no file, else the size.
EM_JS(int, qm_test_stored_state, (int id), {
  const read = Module.qmStored.reads.get(id);
  if (!read.done) return -1;
  if (read.error) return -2;
  return read.contents ? read.contents.length : -3;
});

EM_JS(void, qm_test_stored_take, (int id, char* bytes), {
  HEAPU8.set(Module.qmStored.reads.get(id).contents, bytes);
});

EM_JS(int, qm_test_stored_error_size, (int id), { return lengthBytesUTF8(Module.qmStored.reads.get(id).error) + 1; });

EM_JS(void, qm_test_stored_error, (int id, char* text, int size), {
  stringToUTF8(Module.qmStored.reads.get(id).error, text, size);
});

EM_JS(void, qm_test_stored_end, (int id), { Module.qmStored.reads.delete(id); });

}  // namespace

StoredFile::StoredFile(const std::string& path) : path_(path) {
  if (!waitUntil([] { return qm_test_stored_open(dataFolder().c_str()) != 0; }, 10))
    ADD_FAILURE() << "opening the browser's storage did not end in 10 s";
  id_ = qm_test_stored_begin(path.c_str());
}

StoredFile::~StoredFile() { qm_test_stored_end(id_); }

std::optional<std::string> StoredFile::take() {
  if (!waitUntil([&] { return qm_test_stored_state(id_) != -1; }, 10)) {
    ADD_FAILURE() << "reading " << path_ << " from the browser's storage did not end in 10 s";
    return std::nullopt;
  }
  const int state = qm_test_stored_state(id_);
  if (state == -2) {
    std::string error(static_cast<std::size_t>(qm_test_stored_error_size(id_)), '\0');
    qm_test_stored_error(id_, error.data(), static_cast<int>(error.size()));
    error.pop_back();
    ADD_FAILURE() << "the browser's storage: " << error;
    return std::nullopt;
  }
  if (state == -3) return std::nullopt;
  std::string contents(static_cast<std::size_t>(state), '\0');
  if (state > 0) qm_test_stored_take(id_, contents.data());
  return contents;
}

std::optional<std::string> storedFile(const std::string& path) { return StoredFile(path).take(); }

}  // namespace qm::test::web
