/*
 * Switches on a flag of the neighbouring camera once, at start.
 */
#include "shell/forceIntoRenderTexture.h"

#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void forceIntoRenderTexture::start() {
  Camera* camera = object().getComponent<Camera>();
  // Without a camera, the log names the object and nothing else changes.
  if (!camera) {
    platformOf(*this).log.write("forceIntoRenderTexture: there is no camera on '" + object().name() + "'");
    return;
  }
  camera->forceIntoRenderTexture = true;
}

}  // namespace qm
