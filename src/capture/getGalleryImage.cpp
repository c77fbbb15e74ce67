/*
 * Asks the gallery for a picture and, when the answer arrives, puts the loaded picture into the
 * preview and vibrates. PickImage hands over a callback that may run after this component is
 * destroyed; alive_ tells the two cases apart, and picked does the rest. An answer without a path,
 * or a file that cannot be loaded, leaves the preview as it was.
 */
#include "capture/getGalleryImage.h"

#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "platform/Device.h"
#include "platform/GalleryShare.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void getGalleryImage::start() {
  // Asked once; the answer is not needed until a picture is picked.
  if (Gallery* gallery = platformOf(*this).gallery) (void)gallery->requestPermission();
}

void getGalleryImage::getImage() { PickImage(1024); }

void getGalleryImage::PickImage(int maxSize) {
  Platform& p = platformOf(*this);
  if (!p.gallery) {
    p.log.write("There is no gallery on this platform to pick an image from");
    return;
  }
  // The callback holds a weak reference: a shared one would keep the count up after onDestroy
  // resets alive_, and picked would run on a destroyed object.
  std::weak_ptr<int> alive = alive_;
  const GalleryPermission outcome =
      p.gallery->pickImage("Select a PNG image", "image/png", [this, alive, maxSize](std::optional<std::string> path) {
        if (alive.lock()) picked(path, maxSize);
      });
  p.log.write(std::string("Permission result: ") + galleryPermissionName(outcome));
}

void getGalleryImage::picked(const std::optional<std::string>& path, int maxSize) {
  Platform& p = platformOf(*this);
  p.log.write("Image was picked.  Image path: " + path.value_or(std::string()));
  if (!path) return;
  auto picture = p.gallery->loadImage(*path, maxSize);
  if (!picture) {
    p.log.write("Couldn't load texture from " + *path);
    return;
  }
  if (SelectedImage) {
    SelectedImage->picture = std::make_shared<const Picture>(std::move(picture).value());
    if (SelectedImage->object().childCount() > 0) SelectedImage->object().child(0).setActive(false);
  }
  p.device.vibrate();
}

}  // namespace qm
