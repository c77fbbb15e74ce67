/*
 * Copies the template's holder once per entry of Images at start and gives each copy its picture
 * and name. The image inside a copy is found by its child position, since ImageTemplate still
 * points into the original holder.
 */
#include "capture/getPredefinedImage.h"

#include "engine/ObjectTemplate.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {
namespace {

// Where the template sits among the holder's children, so the copy's own image is found.
std::size_t childIndex(const SceneObject& parent, const SceneObject& child) {
  for (std::size_t i = 0; i < parent.childCount(); ++i)
    if (&parent.child(i) == &child) return i;
  // No match gives the child count, an index past the end.
  return parent.childCount();
}

}  // namespace

void getPredefinedImage::GenerateImages() {
  if (Images.empty()) return;
  SceneObject* holder = ImageTemplate ? ImageTemplate->object().parent() : nullptr;
  if (!holder || !holder->getComponent<ObjectTemplate>()) {
    platformOf(*this).log.write("<color=red>The image template has no holder to copy</color>");
    return;
  }
  const std::size_t at = childIndex(*holder, ImageTemplate->object());
  for (const NamedPicture& image : Images) {
    // The template itself is changed too and keeps the last entry's picture after the loop.
    ImageTemplate->picture = image.picture;
    SceneObject& copy = instantiate(*holder, holder->parent());
    if (at < copy.childCount())
      if (Image* copied = copy.child(at).getComponent<Image>()) copied->picture = image.picture;
    copy.transform().setLocalScale({1, 1, 1});
    copy.setName(image.name);
    copy.setActive(true);
  }
}

}  // namespace qm
