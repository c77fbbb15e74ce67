#pragma once
// The two categories the demo ships, with their pictures, made the same way every time so
// that the demo's server can serve them and its results can be compared between runs.

#include "categories/CategoryMetadata.h"

#include <string>
#include <vector>

namespace qm {

class Pictures;

struct DemoCategory {
  CategoryMetadata metadata;  // ImageURL is pictureBaseUrl + "/" + pictureName
  std::string pictureName;    // a PNG file name
  std::string png;            // its bytes
};

// pictureBaseUrl: where the pictures are served, without a trailing '/'.
std::vector<DemoCategory> demoCategories(const std::string& pictureBaseUrl, const Pictures& pictures);

}  // namespace qm
