#pragma once
// The steps every capture shares: hiding and showing the objects kept out of the picture,
// reading the finished frame, and writing the picture to a file.

#include "engine/Picture.h"

#include <string>
#include <vector>

namespace qm {

class Component;
class SceneObject;

// Shows or hides each object in order; empty entries are skipped.
void setShown(const std::vector<SceneObject*>& objects, bool shown);

// The frame composed last (call it at the end of a frame), or null with a debug line when
// nothing composes frames.
PicturePtr readFinishedFrame(const Component& capturer);

enum class CaptureEncoding { Png, Jpeg };

// Encodes the picture and writes it to path in one piece, replacing a file of that name.
// False with a debug line when it cannot: the capture then hands nothing on.
bool storeCapture(const Component& capturer, const Picture& picture, const std::string& path,
                  CaptureEncoding encoding, int jpegQuality = 75);

}  // namespace qm
