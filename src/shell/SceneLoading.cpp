#include "shell/SceneLoading.h"

#include "engine/World.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void SceneLoader::OnClick() {
  DebugLog& log = platformOf(*this).log;
  log.write("SceneLoading");
  if (!world().loadScene(0)) log.write("SceneLoading: the scene list is empty");
}

void LoadScene::Load() {
  // The world keeps the load going; the new scene replaces this one once it is built.
  if (!world().loadSceneAsync(scene)) platformOf(*this).log.write("LoadScene: there is no scene named '" + scene + "'");
}

}  // namespace qm
