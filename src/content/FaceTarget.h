#pragma once
// Look-at for content planes: the turned object faces the target about the vertical axis
// only, reversed by 180 degrees, so that a plane's front looks at the camera without
// leaning.

namespace qm {

class Transform;

void faceAboutVertical(Transform& turned, const Transform& target);

}  // namespace qm
