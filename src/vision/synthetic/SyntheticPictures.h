#pragma once
// Pictures made from a seed, the same for the same seed on every machine: markers rich in
// texture at every scale, and cluttered backgrounds for the synthetic camera. Tests,
// benchmarks and the demo use them instead of sample files.

#include "engine/Picture.h"

#include <cstdint>

namespace qm {

// Overlapping shapes of many sizes and contrasting colours, with lettering: corners at
// every scale, and every seed a different marker. RGB.
Picture makeMarkerPicture(std::uint64_t seed, int width = 640, int height = 480);

// A desk-like scene: smooth colour variation, grain, soft blobs and a little clutter of
// its own, so the tracker must tell markers from texture. RGB.
Picture makeBackgroundPicture(std::uint64_t seed, int width, int height);

}  // namespace qm
