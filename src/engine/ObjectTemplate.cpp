/*
 * Copies an object by running its stored recipe on a fresh one, after carrying over tag and local
 * placement. Each copy stores the recipe too, so it can be copied in turn.
 */
#include "engine/ObjectTemplate.h"

#include "engine/Scene.h"
#include "engine/SceneObject.h"

#include <cassert>

namespace qm {

void buildFromRecipe(SceneObject& object, ObjectRecipe recipe) {
  // The recipe runs before it is moved into the component, so it finds no ObjectTemplate added by
  // this call.
  recipe(object);
  object.addComponent<ObjectTemplate>().recipe = std::move(recipe);
}

SceneObject& instantiate(const SceneObject& original, SceneObject* parent) {
  const ObjectTemplate* t = original.getComponent<ObjectTemplate>();
  assert(t && t->recipe && "only an object built from a recipe can be copied");
  SceneObject& copy = parent ? parent->createChild(original.name()) : original.scene().createObject(original.name());
  copy.setActive(false);
  copy.setTag(original.tag());
  const Transform& from = original.transform();
  copy.transform().setLocalPosition(from.localPosition());
  copy.transform().setLocalRotation(from.localRotation());
  copy.transform().setLocalScale(from.localScale());
  buildFromRecipe(copy, t->recipe);
  // The original's own flag is restored last, since activating earlier would wake components
  // during the build.
  copy.setActive(original.activeSelf());
  return copy;
}

}  // namespace qm
