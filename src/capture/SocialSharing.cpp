/*
 * Hands a file to the platform's share service and waits in a routine for the answer, which is
 * logged and, on failure, raised as ShareFailed. ShareButton stands in front: ShowButton stores a
 * path and reveals the button, Share sends that path and hides it.
 */
#include "capture/SocialSharing.h"

#include "engine/SceneObject.h"
#include "platform/Device.h"
#include "platform/GalleryShare.h"
#include "platform/Log.h"
#include "platform/Platform.h"

#include <functional>
#include <memory>
#include <optional>

namespace qm {

void SocialSharing::ShareMedia(const std::string& VideoPath) { startRoutine(shareRoutine(VideoPath)); }

Routine SocialSharing::shareRoutine(std::string path) {
  Platform& p = platformOf(*this);
  if (p.device.platformKind() == PlatformKind::WindowsEditor) {
    p.log.write("Sharing cannot be done from within the editor: it applies only to mobile devices");
    co_return;
  }
  if (!p.share) {
    p.log.write("There is no share service on this platform; " + path + " is not shared");
    ShareFailed.invoke(path);
    co_return;
  }
  // The payload: what the share service reports, kept alive by the service's callback
  // even when this component is gone before the share completes.
  auto outcome = std::make_shared<std::optional<Result<std::string>>>();
  // The wait ends once the callback has filled the slot, so an answer given at once, inside
  // shareFile, works too.
  std::function<bool()> completed = [outcome] { return outcome->has_value(); };
  p.share->shareFile(path, {}, {}, [outcome](Result<std::string> result) { *outcome = std::move(result); });
  co_await waitUntil(completed);
  // One dereference goes through the shared pointer, the other into the optional, which holds a
  // value once the wait is over.
  const Result<std::string> result = std::move(**outcome);
  if (result) {
    p.log.write("Successfully shared items: " + *result);
  } else {
    p.log.write("<color=red>Sharing " + path + " failed: " + result.error() + "</color>");
    ShareFailed.invoke(path);
  }
}

void ShareButton::ShowButton(const std::string& path) {
  if (SocialSharing) SocialSharing->SetSharingPath = path;
  if (button) button->setActive(true);
}

void ShareButton::Share() {
  if (SocialSharing) SocialSharing->ShareMedia(SocialSharing->SetSharingPath);
  if (button) button->setActive(false);
}

}  // namespace qm
