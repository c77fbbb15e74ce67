#pragma once
// The order in which a viewer lets go of its parts, the same for the desktop's viewer and
// the browser's.

#include <memory>

namespace qm {

class Compositor;
class World;

// First what shows the frames (a window, a page's canvas), which reads the compositor;
// then the compositor leaves the services' bundle and the tracking engine goes, which must
// go before the world does; then the compositor and the world. The platform and its
// services go last, as the viewer's member declared before these. The caller's file sees
// Compositor and World whole.
template <typename Shown, typename PlatformT>
void releaseViewer(std::unique_ptr<Shown>& shown, PlatformT* platform, std::unique_ptr<Compositor>& compositor,
                   std::unique_ptr<World>& world) {
  shown.reset();
  if (platform) {
    platform->bundle().screen = nullptr;
    platform->releaseTracking();
  }
  compositor.reset();
  world.reset();
}

}  // namespace qm
