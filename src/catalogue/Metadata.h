#pragma once
// The copy of a marker row that travels with its image target: the row's fields, and three
// texts a row has no column for. The data is a struct of its own so that checks and tests
// can hold a copy without a scene.

#include "catalogue/MarkerFields.h"
#include "engine/Component.h"

#include <string>

namespace qm {

struct MetadataFields : MarkerFields {
  std::string json;       // nothing fills or reads it
  std::string ImageType;  // passed on as the picture's type
  std::string VideoType;  // passed on as the video's type
};

// The copy of its marker row that every generated image target carries.
class Metadata : public Component, public MetadataFields {};

}  // namespace qm
