#pragma once
// Shows run-time target creation on one sample picture from the web: once the tracking
// engine reports that it started, the picture is downloaded and made a target.

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Picture.h"

#include <string>

namespace qm {

class WebImageTracker : public Component {
 public:
  PicturePtr imageFromWeb;
  std::string SampleImageURL;  // a well-textured JPEG picture on the web

  void OnTrackingInitialized(int error);
  Routine RetrieveTextureFromWeb();
  void CreateImageTargetFromDownloadedTexture();
  void TriggerMethod();

 protected:
  void start() override;
  void onDestroy() override;

 private:
  ListenerId subscription_ = 0;
};

}  // namespace qm
