#pragma once
// The copy of a marker row that travels with its image target. The fields are a struct of
// their own so that the target's scene component can carry them unchanged.

#include "catalogue/FieldTable.h"
#include "engine/Component.h"
#include "catalogue/SpreadsheetContentMetadata.h"

#include <cstdint>
#include <string>

namespace qm {

struct MetadataFields {
  std::string json;  // nothing fills or reads it

  std::int32_t Number = 0;
  std::string ImageTargetName;
  std::string ImageTargetURL;
  std::string ContentType;
  std::string ImageURL, ImageURL2, ImageURL3, ImageURL4, ImageURL5, ImageURL6, ImageURL7,
      ImageURL8, ImageURL9, ImageURL10;
  std::string ImageMaterial;
  float ImageScale = 0, ImageOrientation = 0, ImagePositionX = 0, ImagePositionY = 0,
        ImagePositionZ = 0;
  bool ImageLookAt = false;
  std::string ImageType;  // not in the table: passed on as the picture's type

  std::string AudioURL;
  float AudioVolume = 0;
  bool UseTimeRange = false, Random = false;
  bool VideoLoop = false;
  std::string VideoURL1, Video1StartTime, Video1EndTime;
  std::string VideoURL2, Video2StartTime, Video2EndTime;
  std::string VideoURL3, Video3StartTime, Video3EndTime;
  std::string VideoURL4, Video4StartTime, Video4EndTime;
  std::string VideoURL5, Video5StartTime, Video5EndTime;
  std::string VideoURL6, Video6StartTime, Video6EndTime;
  std::string VideoURL7, Video7StartTime, Video7EndTime;
  std::string VideoURL8, Video8StartTime, Video8EndTime;
  std::string VideoMaterial;
  float VideoScale = 0, VideoOrientation = 0, VideoPositionX = 0, VideoPositionY = 0,
        VideoPositionZ = 0;
  bool VideoLookAt = false;
  std::string VideoType;  // not in the table: passed on as the video's type

  std::string AssetBundleURL1, AssetBundle1StartTime, AssetBundle1EndTime;
  std::string AssetBundleURL2, AssetBundle2StartTime, AssetBundle2EndTime;
  std::string AssetBundleURL3, AssetBundle3StartTime, AssetBundle3EndTime;
  std::string AssetBundleURL4, AssetBundle4StartTime, AssetBundle4EndTime;
  std::string AssetBundleURL5, AssetBundle5StartTime, AssetBundle5EndTime;
  std::string AssetBundleURL6, AssetBundle6StartTime, AssetBundle6EndTime;
  std::string AssetBundleURL7, AssetBundle7StartTime, AssetBundle7EndTime;
  std::string AssetBundleURL8, AssetBundle8StartTime, AssetBundle8EndTime;
  float AssetScale = 0;
  float AssetOrientationX = 0, AssetOrientationY = 0, AssetOrientationZ = 0;
  float AssetPositionX = 0, AssetPositionY = 0, AssetPositionZ = 0;
  bool AssetLookAt = false;
  std::string Link1, Link2, Link3, Link4, Link5, Link6, Link7, Link8;
  std::int32_t Version = 0;

  // Every field, in declaration order.
  static FieldTable<MetadataFields> fields();

  // Takes every field that row has under the same name; json, ImageType and VideoType,
  // which a row lacks, are left as they are.
  void copyFrom(const SpreadsheetContentMetadata& row);
};

// The copy of its marker row that every generated image target carries.
class Metadata : public Component, public MetadataFields {};

}  // namespace qm
