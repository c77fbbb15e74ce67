#include "shell/UnloadUnusedAssets.h"

#include "platform/Device.h"
#include "platform/MediaPlayers.h"
#include "platform/Platform.h"

namespace qm {

void UnloadUnusedAssets::UnloadClick() {
  // The clips first: while a player holds one, it is not unreferenced.
  if (audioSource) audioSource->clear();
  if (videoPlayer) videoPlayer->close();
  platformOf(*this).device.freeUnreferencedResources();
}

}  // namespace qm
