/*
 * Formats floats through a 32-byte stack buffer, giving "?" when the conversion reports an error,
 * and joins three such texts into a vector's.
 */
#include "content/NumberText.h"

#include "engine/CharConv.h"

namespace qm {

std::string floatText(float value) {
  char buffer[32];
  const auto [end, ec] = toChars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string vectorText(Vec3 v) { return "(" + floatText(v.x) + ", " + floatText(v.y) + ", " + floatText(v.z) + ")"; }

}  // namespace qm
