#pragma once
// Numbers in debug lines: the shortest text that reads back as the same float ("0",
// "1.5", "-0.25"), and vectors as "(0.5, 1, 0.5)".

#include "engine/Math.h"

#include <string>

namespace qm {

std::string floatText(float value);
std::string vectorText(Vec3 v);

}  // namespace qm
