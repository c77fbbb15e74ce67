/*
 * Turns a change notice into a request to save the folder.
 */
#include "browser/store/WebFiles.h"

#include "browser/store/PersistentFolder.h"

namespace qm {

void WebFiles::changed() { savePersistentFolderSoon(); }

}  // namespace qm
