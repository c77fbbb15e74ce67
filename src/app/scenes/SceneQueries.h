#pragma once
// What is on show in the viewer's scene, as someone looking at the screen would tell it:
// for the demo's script and for the tests that drive the viewer.

#include "app/scenes/DemoKind.h"

#include <string>

namespace qm {

class SceneObject;
class World;

// The first object of that name on show at or below o, depth first.
SceneObject* shownObjectUnder(SceneObject& o, const std::string& name);
// The first object of that name on show in the active scene.
SceneObject* shownObject(World& world, const std::string& name);
// Whether content of that kind is on show: its plane with a picture, or a model with meshes.
bool contentOnShow(World& world, DemoKind kind);

}  // namespace qm
