#pragma once
// The content description of one found marker: what the content components show and
// how they place it. It is filled from the marker's row, or read whole from JSON whose
// keys are the field names below, spelled exactly. Every nested record is always
// present, because the components read nested fields without asking first.

#include "catalogue/Metadata.h"
#include "content/VariantSelection.h"
#include "engine/Result.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The records are nested: the UI has an Image widget of its own, and a program holds
// both.
struct ContentMetadata {
  struct ImagePosition {
    float x = 0, y = 0, z = 0;
  };

  struct Image {
    std::string type;  // passed on, read by nobody
    std::string url;
    float scale = 0;
    float orientation = 0;
    ImagePosition position;
    bool lookAt = false;
    std::string material;
    std::vector<std::string> MultipleImages;  // the gallery
  };

  struct Audio {
    std::string url;
    float volume = 0;
  };

  struct VideoPosition {
    float x = 0, y = 0, z = 0;
  };

  struct Video {
    std::string type;  // passed on, read by nobody
    std::string url;
    float scale = 0;
    float orientation = 0;
    VideoPosition position;
    bool lookAt = false;
    std::string material;
    bool Loop = false;
  };

  struct AssetPosition {
    float x = 0, y = 0, z = 0;
  };

  struct AssetRotation {
    float x = 0, y = 0, z = 0;
  };

  struct AssetScale {
    float x = 0, y = 0, z = 0;
  };

  struct AssetTransform {
    AssetPosition position;
    AssetRotation rotation;
    AssetScale scale;
  };

  struct Asset {
    std::string url;
    AssetTransform transform;
    float orientation = 0;  // a row never fills it: it keeps what the last JSON put there
    bool AssetLookAt = false;
  };

  std::string ContentType;
  Image image;
  Audio audio;
  Video video;
  Asset asset;
  std::string link;
};

// A description from JSON text. Absent keys keep their defaults and unknown keys are
// ignored; empty text, text that is not JSON, a top level that is not an object, a key
// whose value has the wrong type (null included), a number beyond a float, and nesting
// deeper than 64 levels anywhere fail, with the key's path in the error.
Result<ContentMetadata> readContentMetadata(std::string_view json);

// Fills dataList from a found marker's row in the dispatcher's order: the type and
// image URL, then getMultipleImages (the gallery is built from the row while the image
// URL is already set), the image's placement, the audio, the video variant (video and
// video-alpha rows) and the video's placement, the model variant (object rows) and the
// model's placement, and last the link, which the selections have set by then. Fields
// the row has nothing for (asset.orientation) are left alone. A failed selection stops
// the filling where it is, with what was written kept, and its error returned.
Status fillFromRow(ContentMetadata& dataList, const MetadataFields& Metadata, std::string_view objectText,
                   VariantSelector& selector, const std::function<void()>& getMultipleImages = {});

}  // namespace qm
