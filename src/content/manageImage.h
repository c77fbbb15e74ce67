#pragma once
// The flat image over a found marker: one picture on the image plane, taken from the
// cache or downloaded (with the content progress bar) and then stored there, placed and
// turned as the content description says, and kept facing the camera when look-at is on.
//
// The plane's image widget keeps the width the scene gave it (at scale 1, the marker's
// width) and takes the height that keeps the picture's proportions: the whole picture
// shows, undistorted, centred on the plane.

#include "cache/CacheNaming.h"
#include "content/ContentComponents.h"
#include "engine/Picture.h"
#include "engine/ui/Image.h"
#include "platform/HttpClient.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

class InternetConnection;
class PopupControl;
class SceneObject;
class Transform;
class manageLoaders;
class parseData;

class manageImage : public ImageContent {
 public:
  // Settings bound in the scene.
  Transform* LookAtTarget = nullptr;          // what the picture faces when look-at is on
  Transform* LookAtRotationObject = nullptr;  // what is turned for it
  // Peers, found at start.
  class parseData* parseData = nullptr;
  class PopupControl* PopupControl = nullptr;  // found; no step here shows a pop-up
  class manageLoaders* manageLoaders = nullptr;
  class InternetConnection* InternetConnection = nullptr;
  SceneObject* ImagePlane = nullptr;        // the plane in use: NormalImagePlane from start
  SceneObject* NormalImagePlane = nullptr;  // setting: carries the image widget
  ImageMaterial ImageTransparent = ImageMaterial::Transparent;  // for "ImageTransparent"
  ImageMaterial ImageOriginal = ImageMaterial::Default;         // for every other material
  PicturePtr noImage;  // setting: shown when a download fails

  std::string DeviceDataPath;
  std::string checkImageCachePath;  // empty when the URL names no file that may be cached
  std::string imageName;            // the URL's last "/"-segment
  std::vector<std::string> showImageName;
  PicturePtr loadImage;         // decoded by the last cache load
  PicturePtr imageSaveTexture;  // the last downloaded picture
  float PosX = 0, PosY = 0, PosZ = 0, Scale = 0, Orientation = 0;
  HttpRequest request;
  bool Loaded = false;  // a picture, or the fallback, is on show

  void getImage(const std::string& imageURL) { startRoutine(checkImage(imageURL)); }
  // A load supersedes the one before it: the older download is let go at once and its
  // routine ends at its next wait, so each picture is stored under its own name only.
  Routine checkImage(std::string imageURL) override;
  void unloadImage() override;

  void AdjustImagePlacement();
  void CheckTransparency();
  void SaveImageToCache();
  void LoadImageFromCache();

  // The widget on the image plane (on it or below it), or nullptr.
  Image* imageWidget() const;

 protected:
  void start() override;
  void update() override;

 private:
  void findPeers();
  CacheEntry cacheEntry(const std::string& url) const;
  void display(PicturePtr picture);
  void showPlane(bool shown);
  void debug(const std::string& line) const;

  std::uint64_t loads_ = 0;  // loads begun; a routine whose number is not the last has been superseded
};

}  // namespace qm
