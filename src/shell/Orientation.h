#pragma once
// The class of the screen's orientation that the user interface follows.

#include "engine/Event.h"

namespace qm {

enum class Orientation { Landscape = 0, Portrait = 1, Unknown = 2 };

using OrientationChange = Event<Orientation>;

}  // namespace qm
