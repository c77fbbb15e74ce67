#pragma once
// The browser's data folder: a folder of emscripten's in-memory file system with the
// origin's IndexedDB behind it. Its files are read from IndexedDB once, before anything
// uses them, and changes are written back soon after they are made: every change asked to
// be saved before a save starts goes in that one save, so a download of a hundred marker
// pictures costs a few saves, not a hundred.
//
//   loadPersistentFolder("/quillmark", [](Status loaded) { startTheViewer(loaded); });
//
// The callbacks run from the browser's event loop, never inside the call that asked.

#include "engine/Result.h"

#include <functional>
#include <string>

namespace qm {

// Mounts the origin's stored copy at folder (made when missing) and reads it in; ready is
// told whether that worked. On failure the folder still works, for this visit only: nothing
// is saved, since the stored copy holds what the folder lacks, and it is left as it was.
void loadPersistentFolder(const std::string& folder, std::function<void(Status)> ready);

// Asks for the folder's changes to be written to IndexedDB. Cheap: call it after each write.
void savePersistentFolderSoon();

// done is told, once every change asked to be saved so far is in IndexedDB, whether the
// last save worked. At once (on the event loop) when nothing is waiting to be saved; after
// a failed load, always the load's error.
void whenPersistentFolderSaved(std::function<void(Status)> done);

}  // namespace qm
