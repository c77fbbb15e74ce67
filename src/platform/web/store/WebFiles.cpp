/*
 * Answers each changed() call by asking for a deferred folder save.
 */
#include "platform/web/store/WebFiles.h"

#include "platform/web/store/PersistentFolder.h"

namespace qm {

void WebFiles::changed() { savePersistentFolderSoon(); }

}  // namespace qm
