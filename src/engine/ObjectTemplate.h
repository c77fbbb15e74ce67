#pragma once
// Scene objects that can be copied. Components hold references and routines that no
// generic copy could duplicate, so a copyable object keeps the recipe that built it, and a
// copy is built by the same recipe.
//
//   SceneObject& entry = list.createChild("Entry");
//   buildFromRecipe(entry, [](SceneObject& o) { o.createChild("Title").addComponent<Text>(); });
//   SceneObject& second = instantiate(entry, entry.parent());   // built by the recipe

#include "engine/Component.h"

#include <functional>

namespace qm {

class SceneObject;

using ObjectRecipe = std::function<void(SceneObject&)>;

class ObjectTemplate : public Component {
 public:
  ObjectRecipe recipe;
};

// Runs recipe on object and keeps it there, so that object can be copied.
void buildFromRecipe(SceneObject& object, ObjectRecipe recipe);

// A copy of original (which must carry an ObjectTemplate) as the last child of parent, or
// as a root object of original's scene without one: original's name, tag, local placement
// and own active flag, and what the recipe builds. The recipe runs while the copy is
// inactive, so the copy's components wake only once it is complete.
SceneObject& instantiate(const SceneObject& original, SceneObject* parent);

}  // namespace qm
