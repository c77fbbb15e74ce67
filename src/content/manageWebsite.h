#pragma once
// The marker's link: the dispatcher writes the link of each description it shows into URL,
// and the link button opens it.

#include "engine/Component.h"

#include <string>

namespace qm {

class manageWebsite : public Component {
 public:
  // Kept when content is unloaded: the button may still open the last marker's link.
  std::string URL;

  void getWebsite(const std::string& websiteURL) { URL = websiteURL; }
  void OpenLink();
  void unloadWebsite() {}
};

}  // namespace qm
