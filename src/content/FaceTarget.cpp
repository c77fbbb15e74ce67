/*
 * A full look-at supplies the yaw; pitch and roll are then zeroed, and yaw 30 becomes 210.
 */
#include "content/FaceTarget.h"

#include "engine/Transform.h"

namespace qm {

void faceAboutVertical(Transform& turned, const Transform& target) {
  turned.lookAt(target.position());
  const float yaw = turned.localEulerAngles().y;
  turned.setLocalEulerAngles({0, yaw + 180, 0});
}

}  // namespace qm
