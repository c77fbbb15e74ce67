#include "browser/store/PersistentFolder.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <memory>
#include <string>
#include <utility>

namespace qm {
namespace {

using Callback = std::function<void(Status)>;

// The state lives on the JavaScript side, since the file system's sync is there: whether a
// save is waiting to start (scheduled), running, or must run again once the running one
// ends because changes came while it ran (again); why the folder is not kept at all when
// its load failed (failed); and who waits for the folder to be saved.
EM_JS(void, qm_folder_prepare, (), {
  if (Module.qmFolder) return;
  const state = {
    loaded: false,
    scheduled: false,
    running: false,
    again: false,
    lastError: "",
    failed: "",
    waiters: [],
  };
  // Hands a C++ callback its outcome: an empty text for success.
  state.tell = (callback, text) => {
    const top = stackSave();
    const size = lengthBytesUTF8(text) + 1;
    const bytes = stackAlloc(size);
    stringToUTF8(text, bytes, size);
    _qm_folder_callback(callback, bytes);
    stackRestore(top);
  };
  const run = () => {
    state.scheduled = false;
    state.running = true;
    FS.syncfs(false, (error) => {
      state.running = false;
      state.lastError = error ? "the browser's storage cannot be written (" + (error.message || error) + ")" : "";
      if (error) console.error("Cannot keep the viewer's data in this browser: " + state.lastError + "; what was downloaded is fetched again on the next visit");
      if (state.again) {
        state.again = false;
        state.saveSoon();
        return;
      }
      const waiters = state.waiters;
      state.waiters = [];
      for (const waiter of waiters) state.tell(waiter, state.lastError);
    });
  };
  // After a failed load the folder in memory lacks what could not be read in, and a save
  // would delete that from the stored copy: nothing is saved in this visit, and whoever
  // waits for a save is told why.
  state.fail = (error) => {
    state.loaded = true;
    state.failed = error;
    state.again = false;
    const waiters = state.waiters;
    state.waiters = [];
    for (const waiter of waiters) state.tell(waiter, error);
  };
  // A save before the stored copy is read in would write the empty folder over it: until
  // then, and while a save runs, the request waits.
  state.saveSoon = () => {
    if (state.failed) return;
    if (state.running || !state.loaded) {
      state.again = true;
    } else if (!state.scheduled) {
      state.scheduled = true;
      setTimeout(run, 0);
    }
  };
  Module.qmFolder = state;
});

EM_JS(void, qm_folder_load, (const char* folder, Callback* ready), {
  const state = Module.qmFolder;
  const path = UTF8ToString(folder);
  try {
    FS.mkdirTree(path);
    FS.mount(IDBFS, {}, path);
  } catch (e) {
    // The folder then lives in memory for this visit: saves have nothing to write to.
    const error = "the browser's storage cannot hold it (" + e + ")";
    setTimeout(() => {
      state.fail(error);
      state.tell(ready, error);
    }, 0);
    return;
  }
  FS.syncfs(true, (error) => {
    if (error) {
      const text = "the browser's storage cannot be read (" + (error.message || error) + ")";
      state.fail(text);
      state.tell(ready, text);
      return;
    }
    state.loaded = true;
    state.tell(ready, "");
    if (state.again) {
      state.again = false;
      state.saveSoon();
    }
  });
});

EM_JS(void, qm_folder_save_soon, (), { Module.qmFolder.saveSoon(); });

EM_JS(void, qm_folder_when_saved, (Callback* done), {
  const state = Module.qmFolder;
  if (state.failed) setTimeout(() => state.tell(done, state.failed), 0);
  else if (state.scheduled || state.running || state.again) state.waiters.push(done);
  else setTimeout(() => state.tell(done, state.loaded ? state.lastError : "the data folder was never loaded"), 0);
});

}  // namespace

void loadPersistentFolder(const std::string& folder, std::function<void(Status)> ready) {
  qm_folder_prepare();
  qm_folder_load(folder.c_str(), new Callback(std::move(ready)));
}

void savePersistentFolderSoon() {
  qm_folder_prepare();
  qm_folder_save_soon();
}

void whenPersistentFolderSaved(std::function<void(Status)> done) {
  qm_folder_prepare();
  qm_folder_when_saved(new Callback(std::move(done)));
}

}  // namespace qm

// Called from the JavaScript above, once per callback it was given.
extern "C" EMSCRIPTEN_KEEPALIVE void qm_folder_callback(qm::Callback* callback, const char* error) {
  std::unique_ptr<qm::Callback> owned(callback);
  if (error[0] == '\0') (*owned)(qm::Status::success());
  else (*owned)(qm::Error{std::string("Cannot keep the data folder in this browser: ") + error});
}
