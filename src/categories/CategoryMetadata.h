#pragma once
// One category as the scene assembly describes it: the data an entry's Cat receives.

#include "engine/Picture.h"

#include <string>

namespace qm {

struct CategoryMetadata {
  int ID = 0;
  std::string Category;
  std::string Description;
  std::string ImageURL;
  std::string DownloadButtonName;
  std::string URLButtonName;
  std::string URL;
  PicturePtr Picture;  // shown instead of a download when ImageURL is empty
};

}  // namespace qm
