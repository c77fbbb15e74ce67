/*
 * Passes the component's current link to openLink.
 */
#include "content/manageWebsite.h"

#include "content/LinkOpeners.h"

namespace qm {

// URL is handed over as it stands, even empty.
void manageWebsite::OpenLink() { openLink(*this, URL); }

}  // namespace qm
