#pragma once
// Lets the user pick a PNG from the gallery and shows it in the preview.

#include "engine/Component.h"

#include <memory>
#include <optional>
#include <string>

namespace qm {

class Image;

class getGalleryImage : public Component {
 public:
  Image* SelectedImage = nullptr;  // the preview; its first child is a placeholder

  // Bound to a button: PickImage(1024).
  void getImage();
  void PickImage(int maxSize);

 protected:
  void start() override;
  void onDestroy() override { alive_.reset(); }

 private:
  void picked(const std::optional<std::string>& path, int maxSize);
  // The picker answers later; it must find out whether this component is still there.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace qm
