#include "shell/Loading.h"

#include "engine/World.h"
#include "engine/ui/Image.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm::Ferrowin {

void Loading::start() { startRoutine(loadNextScene()); }

Routine Loading::loadNextScene() {
  // 1. Nothing holds the switch back: the scene replaces this one as soon as it is built.
  const auto load = world().loadSceneAsync(nextScene);
  if (!load) {
    platformOf(*this).log.write("Loading: there is no scene named '" + nextScene + "' to load");
    co_return;
  }
  load->allowSceneActivation = true;
  // 2. Full only in the frame in which the load reports done.
  while (!load->isDone()) {
    if (_loadingImage) _loadingImage->setFillAmount(load->progress());
    co_await nextFrame();
  }
  if (_loadingImage) _loadingImage->setFillAmount(1);
}

}  // namespace qm::Ferrowin
