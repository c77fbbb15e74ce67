#pragma once
// The base of components that draw into the 3D scene at their object's placement, such as
// a model's meshes. A disabled renderer draws nothing; its object stays where it is.

#include "engine/Component.h"

namespace qm {

class Renderer : public Component {};

}  // namespace qm
