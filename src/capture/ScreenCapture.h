#pragma once
// The steps every capture shares: hiding and showing the objects kept out of the picture,
// reading the finished frame, choosing a name no other capture has, and writing the
// picture to a file.

#include "engine/Picture.h"

#include <string>
#include <vector>

namespace qm {

class Component;
class Files;
class SceneObject;

// Shows or hides each object in order; empty entries are skipped.
void setShown(const std::vector<SceneObject*>& objects, bool shown);

// The frame composed last (call it at the end of a frame), or null with a debug line when
// nothing composes frames.
PicturePtr readFinishedFrame(const Component& capturer);

enum class CaptureEncoding { Png, Jpeg };

// Encodes the picture and writes it to path in one piece, replacing a file of that name.
// False with a debug line when it cannot: the capture then hands nothing on.
// path when nothing has that name yet; otherwise the first free of path with "_2", "_3",
// ... before its extension, so that no capture ever replaces another.
std::string freeCapturePath(const Files& files, const std::string& path);

bool storeCapture(const Component& capturer, const Picture& picture, const std::string& path,
                  CaptureEncoding encoding, int jpegQuality = 75);

}  // namespace qm
