#pragma once
// The data of one category, on its entry in the selection panel.

#include "engine/Component.h"
#include "engine/Picture.h"

#include <string>

namespace qm {

class Cat : public Component {
 public:
  int ID = 0;
  std::string Category;  // the title
  std::string Description;
  std::string ImageURL;  // the category picture
  PicturePtr Image;      // once it has been loaded
  std::string DownloadButtonName;
  std::string URLButtonName;
  std::string URL;  // the category's web link
};

}  // namespace qm
