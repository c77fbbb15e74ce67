#pragma once
// Marker pictures read from files into the tracker. The tracker itself takes pictures
// only: reading files and decoding them is the platform's business, and a browser has
// neither the files nor these decoders.

#include "engine/Result.h"

#include <string>

namespace qm {

class ImageTracker;

// Registers the PNG or JPEG picture at path as a target (see ImageTracker::addTarget);
// a missing file or one that is no such picture is refused with the reason.
Result<int> addTargetFromFile(ImageTracker& tracker, const std::string& path, float printedWidth, std::string name);

}  // namespace qm
