#pragma once
// A look through a package's JSON before the glTF reader builds its model from it: the
// reader nests a call for every level of the JSON (an "extras" of 20,000 arrays overflows
// the stack) and holds a large record for every node, so a package nested too deeply, or
// with too many nodes or primitives in a mesh, is refused before it is read.

#include "engine/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qm {

struct PackageLimits;

// The JSON of a .glb (its first chunk) or of a .gltf (the whole text). Success when the JSON
// stays within limits, or cannot be found or read at all: the glTF reader refuses that.
Status scanPackageJson(std::span<const std::uint8_t> bytes, const PackageLimits& limits);

}  // namespace qm
