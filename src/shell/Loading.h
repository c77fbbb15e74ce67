#pragma once
// The loading scene's one job: load the AR scene in the background, showing its progress
// in an image's fill, and let it replace the loading scene the moment it is ready.

#include "engine/Component.h"

#include <string>

namespace qm {
class Image;
}

namespace qm::Ferrowin {

class Loading : public Component {
 public:
  std::string nextScene = "ARCloud";
  Image* _loadingImage = nullptr;

 protected:
  void start() override;

 private:
  Routine loadNextScene();
};

}  // namespace qm::Ferrowin
