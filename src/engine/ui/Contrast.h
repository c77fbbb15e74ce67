#pragma once
// How readable one colour is on another: the relative luminance of an sRGB colour and the
// contrast ratio of two, from 1 (the same) to 21 (black on white). Text wants 4.5 or more.

#include "engine/Math.h"

#include <algorithm>
#include <cmath>

namespace qm {

inline float relativeLuminance(Vec3 srgb) {
  const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * linear(srgb.r) + 0.7152f * linear(srgb.g) + 0.0722f * linear(srgb.b);
}

inline float contrastRatio(Vec3 a, Vec3 b) {
  const float la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

}  // namespace qm
