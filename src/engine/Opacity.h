#pragma once
// How opaque everything drawn in an object and below it is, taken as one layer: the
// compositor draws that part of the scene as it would at full opacity and lays the result
// over what lies behind it at alpha, so a model's hidden faces never show through while it
// fades. Opacities nest by multiplying; a disabled Opacity counts as 1.

#include "engine/Component.h"

namespace qm {

class SceneObject;

class Opacity : public Component {
 public:
  float alpha = 1;  // 0 draws nothing, 1 draws as if there were no Opacity
};

// The product of the enabled Opacity alphas on o and on the objects above it, 0..1.
float opacityOf(const SceneObject& o);

}  // namespace qm
