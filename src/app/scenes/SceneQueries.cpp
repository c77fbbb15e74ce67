/*
 * Answers what is on show by walking the active scene's object tree by name, parents before
 * children. An object switched off ends its branch of the walk, so nothing below it is found,
 * while a namesake in another branch still can be. Pictures and videos are judged through that
 * walk, but a model is judged by asking the world for mesh renderers, whatever their objects are
 * called.
 */
#include "app/scenes/SceneQueries.h"

#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Image.h"

namespace qm {

namespace {

bool imageOnShow(World& world, const char* plane) {
  SceneObject* o = shownObject(world, plane);
  const Image* image = o ? o->getComponent<Image>() : nullptr;
  return image && image->isActiveAndEnabled() && image->picture;
}

}  // namespace

SceneObject* shownObjectUnder(SceneObject& o, const std::string& name) {
  if (!o.activeSelf()) return nullptr;
  if (o.name() == name) return &o;
  for (std::size_t i = 0; i < o.childCount(); ++i)
    if (SceneObject* found = shownObjectUnder(o.child(i), name)) return found;
  return nullptr;
}

SceneObject* shownObject(World& world, const std::string& name) {
  const Scene& scene = world.activeScene();
  for (std::size_t i = 0; i < scene.rootCount(); ++i)
    if (SceneObject* found = shownObjectUnder(scene.root(i), name)) return found;
  return nullptr;
}

bool contentOnShow(World& world, DemoKind kind) {
  switch (kind) {
    case DemoKind::Picture:
    // Both kinds use one plane, so the answer cannot tell a picture from a gallery.
    case DemoKind::Gallery: return imageOnShow(world, "NormalImagePlane");
    case DemoKind::Video:
    case DemoKind::AlphaVideo: return imageOnShow(world, "VideoPlane");
    case DemoKind::Model:
      for (MeshRenderer* r : world.findAll<MeshRenderer>())
        if (!r->meshes.empty()) return true;
      return false;
  }
  return false;
}

}  // namespace qm
