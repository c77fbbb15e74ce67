#pragma once
// Fills a list of the interface with one copy of an image template per built-in picture.

#include "engine/Component.h"
#include "engine/Picture.h"

#include <string>
#include <vector>

namespace qm {

class Image;

struct NamedPicture {
  std::string name;
  PicturePtr picture;
};

class getPredefinedImage : public Component {
 public:
  std::vector<NamedPicture> Images;  // bound in the scene, in list order
  // The template: its parent is the holder that is copied (an object built from a recipe,
  // see engine/ObjectTemplate.h), and the holder's parent receives the copies.
  Image* ImageTemplate = nullptr;

  void GenerateImages();

 protected:
  void start() override { GenerateImages(); }
};

}  // namespace qm
