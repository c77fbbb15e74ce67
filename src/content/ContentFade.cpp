#include "content/ContentFade.h"

#include "engine/MeshRenderer.h"
#include "engine/Opacity.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "platform/TrackingEngine.h"

#include <algorithm>

namespace qm {
namespace {

// Whether the compositor draws anything of o or below it: an image widget on a shown
// canvas, or a model's meshes.
bool drawsAnything(const SceneObject& o) {
  if (!o.activeInHierarchy()) return false;
  if (const Canvas* c = o.getComponent<Canvas>(); c && !c->isActiveAndEnabled()) return false;
  if (const Image* i = o.getComponent<Image>(); i && i->isActiveAndEnabled() && i->fillAmount() > 0) return true;
  if (const MeshRenderer* m = o.getComponent<MeshRenderer>(); m && m->isActiveAndEnabled() && !m->meshes.empty())
    return true;
  for (std::size_t i = 0; i < o.childCount(); ++i)
    if (drawsAnything(o.child(i))) return true;
  return false;
}

}  // namespace

void ContentFade::start() { opacity(); }

Opacity* ContentFade::opacity() {
  if (!opacity_ && ARContent) {
    opacity_ = ARContent->getComponent<Opacity>();
    if (!opacity_) opacity_ = &ARContent->addComponent<Opacity>();
    opacity_->alpha = alpha_;
  }
  return opacity_;
}

void ContentFade::fadeIn() {
  unload_ = nullptr;
  alpha_ = 0;
  if (Opacity* o = opacity()) o->alpha = 0;
}

void ContentFade::fadeOut(std::function<void()> unload) {
  if (!unload) return;
  if (!targetFollowed() || fadeOutSeconds <= 0 || alpha_ <= 0) {
    unload_ = nullptr;
    alpha_ = 0;
    if (Opacity* o = opacity()) o->alpha = 0;
    unload();
    return;
  }
  unload_ = std::move(unload);
}

bool ContentFade::targetFollowed() const {
  const SceneObject* target = ARContent ? ARContent->parent() : nullptr;
  const ImageTarget* t = target ? target->getComponent<ImageTarget>() : nullptr;
  return t && (t->status() == TrackingStatus::Tracked || t->status() == TrackingStatus::Limited);
}

void ContentFade::update() {
  Opacity* o = opacity();
  if (!o) return;
  const float dt = static_cast<float>(world().time().deltaTime);
  // The tracker placed the target from this frame before any update ran: what is no
  // longer placed from the frame is not drawn in it.
  const bool placed = targetFollowed();
  if (unload_) {
    alpha_ -= fadeOutSeconds > 0 ? dt / fadeOutSeconds : 1;
    if (alpha_ <= 0 || !placed) {
      alpha_ = 0;
      std::function<void()> unload = std::move(unload_);
      unload_ = nullptr;
      unload();
    }
  } else if (!ARContent || !drawsAnything(*ARContent) || !placed) {
    // A remembered pose is where the marker was, not where it is: the content leaves it at
    // once and fades in again when the frames find the marker.
    alpha_ = 0;
  } else {
    alpha_ = fadeInSeconds > 0 ? std::min(1.0f, alpha_ + dt / fadeInSeconds) : 1;
  }
  o->alpha = alpha_;
}

}  // namespace qm
