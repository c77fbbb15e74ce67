#include "content/manageWebsite.h"

#include "platform/Device.h"
#include "platform/Platform.h"

namespace qm {

void manageWebsite::OpenLink() { platformOf(*this).device.openUrl(URL); }

}  // namespace qm
