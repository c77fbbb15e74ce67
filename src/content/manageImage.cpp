/*
 * Takes one picture from its URL to the image plane. checkImage hides the plane, places it, picks
 * its material, then decodes the cached file or downloads, shows and stores the picture, and at
 * the end shows the plane and sets Loaded, which lets update turn it. Successive loads share the
 * request, the name and path members and the counter loads_, so after each wait a routine compares
 * its own number with the counter before it touches them. unloadImage stops the routines and takes
 * the picture down.
 */
#include "content/manageImage.h"

#include "cache/CacheNaming.h"
#include "cache/InternetConnection.h"
#include "cache/StorePicture.h"
#include "cache/manageLoaders.h"
#include "catalogue/GetSpreadsheetData.h"
#include "content/FaceTarget.h"
#include "content/NumberText.h"
#include "content/PopupControl.h"
#include "content/parseData.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Pictures.h"
#include "platform/Platform.h"

#include <charconv>

namespace qm {
namespace {

// The placement of the content description is in units of 1/200 of the image canvas.
constexpr float kPlacementFactor = 200;

// Handed out by reference, so the entry is static and outlives the call. It supplies the default
// placement when there is no parseData.
const ContentMetadata::Image& noImageEntry() {
  static const ContentMetadata::Image kNone;
  return kNone;
}

}  // namespace

void manageImage::debug(const std::string& line) const { platformOf(*this).log.write(line); }

void manageImage::start() {
  ImagePlane = NormalImagePlane;
  findPeers();
}

void manageImage::findPeers() {
  const World& w = world();
  // A load may come before this component's start, in the frame the scene was built.
  if (!ImagePlane) ImagePlane = NormalImagePlane;
  if (!parseData) parseData = w.find<::qm::parseData>(true);
  if (!PopupControl) PopupControl = w.find<::qm::PopupControl>(true);
  if (!manageLoaders) manageLoaders = w.find<::qm::manageLoaders>(true);
  if (!InternetConnection) InternetConnection = w.find<::qm::InternetConnection>(true);
  // The data folder is the one the table loader chose; it chooses it in its own start.
  if (DeviceDataPath.empty()) {
    const GetSpreadsheetData* loader = w.find<GetSpreadsheetData>(true);
    DeviceDataPath = loader && !loader->DeviceDataPath.empty() ? loader->DeviceDataPath
                                                               : platformOf(*this).files.dataFolder();
  }
}

// The naming rule, refusing names that are no file of ours to write: a URL ending in "/"
// names the data folder itself, and the table loader's own files are not content.
CacheEntry manageImage::cacheEntry(const std::string& url) const {
  const GetSpreadsheetData* loader = world().find<GetSpreadsheetData>(true);
  return cacheEntryFor(url, DeviceDataPath, loader ? loader->reservedFileNames() : std::vector<std::string>{});
}

Image* manageImage::imageWidget() const { return ImagePlane ? ImagePlane->getComponentInChildren<Image>(true) : nullptr; }

void manageImage::showPlane(bool shown) {
  if (ImagePlane) ImagePlane->setActive(shown);
}

// Keeps the widget's width and derives the height: a widget 300 wide showing an 800 x 400 picture
// becomes 300 * 400 / 800 = 150 high. A null picture, or one with a zero side, leaves the size
// alone, which also avoids a division by zero; null still empties the widget.
void manageImage::display(PicturePtr picture) {
  Image* widget = imageWidget();
  if (!widget) return;
  if (picture && picture->width > 0 && picture->height > 0) {
    if (RectTransform* rt = widget->object().getComponent<RectTransform>()) {
      rt->pivot = {0.5f, 0.5f};
      rt->sizeDelta.y = rt->sizeDelta.x * static_cast<float>(picture->height) / static_cast<float>(picture->width);
    }
  }
  widget->picture = std::move(picture);
}

Routine manageImage::checkImage(std::string imageURL) {
  Platform& p = platformOf(*this);
  findPeers();
  // The local copy stays with this routine while later calls raise loads_, so a mismatch means
  // that a newer load has begun.
  const std::uint64_t load = ++loads_;
  // An older load still downloading lets go of its transfer now; it ends at its next wait.
  request.cancel();

  // Clears the turn that update gave for the previous picture. It comes before the placement,
  // which would otherwise lose its Orientation if both act on the same object.
  if (LookAtRotationObject) LookAtRotationObject->setLocalEulerAngles({0, 0, 0});
  AdjustImagePlacement();
  CheckTransparency();
  // Stays hidden until the load ends, so the previous picture is not seen at the new placement.
  showPlane(false);

  showImageName = splitAt(imageURL, '/');
  imageName = showImageName.back();
  const CacheEntry entry = cacheEntry(imageURL);
  checkImageCachePath = entry.path;
  if (!entry.ok()) debug("Image is not cached (" + entry.refusal + "): " + imageURL);

  if (entry.ok() && p.files.isFile(checkImageCachePath)) {
    debug("LOADED IMAGE FROM CACHE: " + imageURL + " Image name: " + imageName);
    LoadImageFromCache();
  } else {
    if (manageLoaders) manageLoaders->TurnOnLoader(true);
    request = p.http.getPicture(imageURL);
    while (request.progress() < 1) {
      if (manageLoaders) manageLoaders->ContentProgress(request.progress());
      co_await waitSeconds(0.1);
      // The request, the progress bar and the plane now belong to the newer load, so this one
      // leaves without touching them.
      if (load != loads_) co_return;
    }
    // Full progress does not yet mean that the request is done. The test of load comes first,
    // because request may by now be the transfer of a newer load.
    co_await waitUntil([this, load] { return load != loads_ || request.isDone(); });
    if (load != loads_) co_return;

    const PicturePtr downloaded = request.failed() ? nullptr : request.picture();
    if (!downloaded) {
      if (InternetConnection && InternetConnection->RepeatDownload) InternetConnection->RepeatDownload->setActive(true);
      const std::string error = request.failed() ? request.error() : std::string("no picture came");
      debug("NO SUCH URL: " + imageURL + " Image name: " + imageName + ". Or wrong internet connection: " + error);
      display(noImage);
    } else {
      // Set before the save, since SaveImageToCache takes the picture from this member and not
      // from an argument.
      imageSaveTexture = downloaded;
      debug("DOWNLOADED: " + imageURL + " Image name: " + imageName);
      display(imageSaveTexture);
      SaveImageToCache();
    }
    request.cancel();
  }

  // Cached, downloaded and failed loads all end here, so the bar goes down and the plane comes up
  // with the fallback too.
  if (manageLoaders) manageLoaders->TurnOnLoader(false);
  Loaded = true;
  showPlane(true);
  if (manageLoaders) manageLoaders->CheckLinkButtonStatus();
}

void manageImage::AdjustImagePlacement() {
  if (!parseData) findPeers();
  const ContentMetadata::Image& image = parseData ? parseData->dataList.image : noImageEntry();
  PosX = image.position.x;
  PosY = image.position.y;
  PosZ = image.position.z;
  Scale = image.scale;
  Orientation = image.orientation;
  if (!ImagePlane) return;
  Transform& t = ImagePlane->transform();
  t.setLocalPosition(Vec3(PosX, PosY, PosZ) * kPlacementFactor);
  t.setLocalEulerAngles({Orientation, 0, 0});
  if (Scale != 0) {
    t.setLocalScale({Scale, Scale, Scale});
  } else {
    debug("Issue with Scale size: " + floatText(Scale));
  }
}

void manageImage::CheckTransparency() {
  if (!parseData) findPeers();
  Image* widget = imageWidget();
  if (!widget) return;
  // The name must match exactly; any other text, or no parseData, selects ImageOriginal.
  const bool transparent = parseData && parseData->dataList.image.material == "ImageTransparent";
  widget->material = transparent ? ImageTransparent : ImageOriginal;
}

// Works on what checkImage left in checkImageCachePath, imageName and imageSaveTexture, with the
// format chosen from the name. A failed write is only logged, as the picture is already on the
// widget.
void manageImage::SaveImageToCache() {
  Platform& p = platformOf(*this);
  // A name the cache refuses has no path, and is stored nowhere.
  const StoredFormat format = checkImageCachePath.empty() ? StoredFormat::NotStored : storedFormatOf(imageName);
  if (format == StoredFormat::NotStored || !imageSaveTexture) {
    debug("Image extension is not supported");
    return;
  }
  if (Status stored = storePicture(p.pictures, p.files, *imageSaveTexture, checkImageCachePath, format); !stored)
    debug("<color=red>Could not store the image " + checkImageCachePath + ": " + stored.error() + "</color>");
}

void manageImage::LoadImageFromCache() {
  Platform& p = platformOf(*this);
  Image* widget = imageWidget();
  // The widget and loadImage both let go of the old picture before the new one is decoded, so that
  // the two need not be in memory together.
  if (widget) widget->picture.reset();
  const std::optional<std::string> bytes = p.files.readAll(checkImageCachePath);
  loadImage.reset();
  // A file that cannot be read becomes an error like a failed decode, so one branch below handles
  // both.
  Result<Picture> decoded = bytes ? p.pictures.decode(*bytes) : Result<Picture>(Error{"the file cannot be read"});
  if (!decoded) {
    // The plane shows the fallback rather than nothing; the file stays for the next find.
    debug("<color=red>Could not load the cached image " + checkImageCachePath + ": " + decoded.error() + "</color>");
    display(noImage);
    return;
  }
  loadImage = std::make_shared<const Picture>(std::move(decoded).value());
  if (ImagePlane) display(loadImage);
}

void manageImage::update() {
  if (!Loaded || !LookAtRotationObject || !LookAtTarget) return;
  if (!parseData || !parseData->dataList.image.lookAt) return;
  faceAboutVertical(*LookAtRotationObject, *LookAtTarget);
}

void manageImage::unloadImage() {
  // The routine is stopped before its request is cancelled, so it cannot wake up and treat the
  // cancelled transfer as a failed download.
  stopAllRoutines();
  // The component's transfer goes with the load it served, also while it still downloads.
  request.cancel();
  if (LookAtRotationObject) LookAtRotationObject->setLocalEulerAngles({0, 0, 0});
  Loaded = false;
  if (!ImagePlane) return;
  showPlane(false);
  if (imageSaveTexture) {
    Image* widget = imageWidget();
    // Empties the widget only if it shows the downloaded picture; a cached picture or the fallback
    // stays on the hidden plane until the next load replaces it.
    if (widget && widget->picture == imageSaveTexture) widget->picture.reset();
    imageSaveTexture.reset();
  }
}

}  // namespace qm
