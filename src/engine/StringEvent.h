#pragma once
// An event carrying one text, whose listeners the scene binds.

#include "engine/Event.h"

#include <string>

namespace qm {

using StringEvent = Event<std::string>;

}  // namespace qm
