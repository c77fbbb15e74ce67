#pragma once
// The fields that a marker row and the copy of it on its image target share: which printed
// picture the camera must recognise and what to show over it. An empty text means absent,
// and every consumer treats the two alike. Written once, so the row and its copy cannot
// drift apart, and copying a row onto a target is the assignment of this part.

#include "catalogue/FieldTable.h"

#include <cstdint>
#include <string>

namespace qm {

struct MarkerFields {
  std::int32_t Number = 0;  // the row's number as the editors count it
  std::string ImageTargetName;
  std::string ImageTargetURL;  // the marker picture; a row without one gets no target
  std::string ContentType;     // "video", "videoalpha" or "object" in any letter case

  // The main picture, then the rest of the gallery.
  std::string ImageURL, ImageURL2, ImageURL3, ImageURL4, ImageURL5, ImageURL6, ImageURL7,
      ImageURL8, ImageURL9, ImageURL10;
  std::string ImageMaterial;
  float ImageScale = 0, ImageOrientation = 0, ImagePositionX = 0, ImagePositionY = 0,
        ImagePositionZ = 0;
  bool ImageLookAt = false;

  std::string AudioURL;
  float AudioVolume = 0;

  // Exactly one of the two set picks a variant by time of day or at random.
  bool UseTimeRange = false, Random = false;
  bool VideoLoop = false;

  // Eight video variants: URL and time window.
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

  // Eight model variants: asset package URL and time window.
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

  // The link of the chosen variant becomes the marker's link.
  std::string Link1, Link2, Link3, Link4, Link5, Link6, Link7, Link8;

  std::int32_t Version = 0;  // a rise throws the row's cached files away

  // Every field above, in declaration order: the table's columns.
  static FieldTable<MarkerFields> fields();
};

}  // namespace qm
