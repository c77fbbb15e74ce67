/*
 * Fills the selection panel with one entry per category, copied from a hidden template, and runs
 * the details view that an entry's click opens. GenerateCategories starts a routine that makes the
 * entries in turn and fetches each picture from the cache or the server before going on to the
 * next. A click hands the entry's Cat to OpenCategoryDetails, which then chooses between the
 * download, loading and start panels. That choice rests on a stored preference per category and on
 * the categories list. The picture steps pass their data through members, so they must not
 * overlap.
 */
#include "categories/ManageCategories.h"

#include "cache/CacheNaming.h"
#include "cache/DownloadContent.h"
#include "cache/StorePicture.h"
#include "catalogue/GetSpreadsheetData.h"
#include "categories/Cat.h"
#include "content/LinkOpeners.h"
#include "engine/ObjectTemplate.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Pictures.h"
#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

#include <algorithm>
#include <memory>

namespace qm {
namespace {

// A panel that is not set is skipped, so callers need no null checks of their own.
void show(SceneObject* o, bool shown) {
  if (o) o->setActive(shown);
}

// The picture widget of an entry: on its second child.
Image* entryPicture(SceneObject& entry) {
  return entry.childCount() > 1 ? entry.child(1).getComponent<Image>() : nullptr;
}

}  // namespace

void ManageCategories::findPeers() {
  // The member has the same name as its type and hides it here, so the type needs the word class
  // in front.
  GetSpreadsheetData = world().find<class GetSpreadsheetData>();
  DownloadContent = world().find<class DownloadContent>();
}

void ManageCategories::start() {
  findPeers();
  show(CategoryTemplate, false);
  show(CategoryDetails, false);
}

void ManageCategories::OpenCategoryDetails(int CategoryID, const std::string& CategoryTitle,
                                           const std::string& CategoryDescription, PicturePtr CategoryImage,
                                           const std::string& DownloadButtonName, const std::string& URLButtonName,
                                           const std::string& URL) {
  // Must be set before the check at the end: SetCategoryIDtoList records this member, not the id
  // that the check receives.
  SelectedCategoryID = CategoryID;
  if (CategoryDetailTitle) CategoryDetailTitle->text = CategoryTitle;
  if (CategoryDetailDescription) CategoryDetailDescription->text = CategoryDescription;
  if (CategoryDetailImage) CategoryDetailImage->picture = std::move(CategoryImage);
  if (OpenWebsite) OpenWebsite->URL = URL;
  if (DownloadNameButton) DownloadNameButton->text = DownloadButtonName;
  if (URLNameButton) URLNameButton->text = URLButtonName;

  show(CategoryDetails, true);
  show(CategorySelectionPanel, false);
  // Drops whatever offset Content still has from the category shown before.
  if (Content) {
    Content->anchoredPosition = {0, 0};
    Content->transform().setLocalPosition({0, 0, 0});
  }
  CheckIfCategoryDownloadedPreviously(SelectedCategoryID);
}

// Three outcomes: stored as downloaded and in the list goes straight to the start panel; stored
// but not in the list compares versions first; anything else offers the download. Say 2 is stored
// as 1 but not listed: the first opening takes the middle branch, which lists it, and the next
// opening takes the first.
void ManageCategories::CheckIfCategoryDownloadedPreviously(int id) {
  Platform& p = platformOf(*this);
  const int stored = p.preferences.get(std::to_string(id));
  p.log.write(std::to_string(stored));
  const bool inList = std::find(categories.begin(), categories.end(), id) != categories.end();
  if (inList && stored == 1) {
    p.log.write("1 : " + std::to_string(id));
    show(DownloadPanel, false);
    show(LoaderPercentageSlider, false);
    show(StartPanel, true);
  } else if (stored == 1) {
    p.log.write("2 : " + std::to_string(id));
    show(DownloadPanel, false);
    show(LoaderPercentageSlider, true);
    show(StartPanel, false);
    // The peer may not have been there when start ran, so it is looked up again. If it is still
    // absent, the comparison is left out but the category is listed all the same.
    if (!GetSpreadsheetData) findPeers();
    if (GetSpreadsheetData) GetSpreadsheetData->CompareVersions();
    SetCategoryIDtoList();
  } else {
    p.log.write("3 : " + std::to_string(id));
    show(DownloadPanel, true);
    show(LoaderPercentageSlider, false);
    show(StartPanel, false);
  }
}

void ManageCategories::SetCategoryIDtoList() {
  // Keeps the list free of duplicates and avoids saving the preferences again for a category
  // already recorded.
  if (std::find(categories.begin(), categories.end(), SelectedCategoryID) != categories.end()) return;
  categories.push_back(SelectedCategoryID);
  Platform& p = platformOf(*this);
  p.preferences.set(std::to_string(SelectedCategoryID), 1);
  // A failed save is only logged; the ID stays in the list.
  if (Status saved = p.preferences.save(); !saved)
    p.log.write("<color=red>Could not save that category " + std::to_string(SelectedCategoryID) +
                " was downloaded: " + saved.error() + "</color>");
}

// SelectedCategoryID keeps its value, so a later SetCategoryIDtoList still records the category
// opened last.
void ManageCategories::BackFromCategoryDetails() {
  show(CategoryDetails, false);
  show(CategorySelectionPanel, true);
}

void ManageCategories::GenerateCategories() {
  Platform& p = platformOf(*this);
  p.log.write("Start Generating Categories");
  p.preferences.set("version", 1);
  if (Status saved = p.preferences.save(); !saved)
    p.log.write("<color=red>Could not save that the categories were generated: " + saved.error() + "</color>");
  // The routine begins with a wait of 0.1 seconds, so the panel below is hidden before the first
  // entry appears, and this call does not wait for the pictures.
  startRoutine(GenerateEntries());
  show(FerrowinPanel, false);
}

Routine ManageCategories::GenerateEntries() {
  co_await waitSeconds(0.1);
  // Generating again (a second press, a later launch step) must not list every category twice.
  if (entriesMade_) co_return;
  // No wait lies between the test and this line. If two routines start within the same 0.1
  // seconds, the first to resume sets the flag and the other ends.
  entriesMade_ = true;
  for (int i = 0; i < static_cast<int>(m_CategoryMetadata.size()); ++i) {
    // CreateNewCategory reports through this member. Without the reset, a failed copy would leave
    // the previous entry here and its picture would be handled twice.
    categoryEntry = nullptr;
    CreateNewCategory(i);
    if (!categoryEntry) continue;
    Cat* cat = categoryEntry->getComponent<Cat>();
    Image* picture = entryPicture(*categoryEntry);
    if (!cat || !picture) continue;
    // A category without a picture URL brings its own picture: asking the server for ""
    // would only fail and leave a blank square.
    if (cat->ImageURL.empty()) {
      picture->picture = cat->Image;
      picture->object().setActive(true);
      continue;
    }
    // One picture at a time: request, imageName and checkImageCachePath are shared members, and a
    // second check running alongside would overwrite them.
    co_await CheckCategoryImage(cat->ImageURL, picture);
    // Only now does the details view have a picture to show; after a failed download this stores
    // null.
    cat->Image = picture->picture;
  }
}

void ManageCategories::CreateNewCategory(int i) {
  Platform& p = platformOf(*this);
  p.log.write("Cat: " + std::to_string(i));
  if (!CategoryTemplate || !CategoryTemplate->getComponent<ObjectTemplate>()) {
    p.log.write("<color=red>There is no category template to copy</color>");
    return;
  }
  // The copy joins the template's own parent, so both share one coordinate space for the stacking
  // below.
  SceneObject& entry = instantiate(*CategoryTemplate, CategoryTemplate->parent());
  categoryEntry = &entry;
  Cat* cat = entry.getComponent<Cat>();
  if (!cat) {
    p.log.write("<color=red>The category template carries no Cat</color>");
    return;
  }
  SetCat(*cat, i);
  if (entry.childCount() > 0)
    if (Text* title = entry.child(0).getComponent<Text>()) title->text = cat->Category;
  entry.setName(std::to_string(cat->ID));

  // The entries stack below the template's place, one entry's height apart.
  if (auto* rect = entry.getComponent<RectTransform>()) rect->anchoredPosition.y -= static_cast<float>(i) * rect->sizeDelta.y;
  if (auto* button = entry.getComponent<Button>()) {
    // The fields are read at the click, not now, so a picture that arrives later is still passed
    // on. The captured pointer requires the Cat to live as long as its button can be pressed.
    button->onClick.addListener([this, cat] {
      OpenCategoryDetails(cat->ID, cat->Category, cat->Description, cat->Image, cat->DownloadButtonName,
                          cat->URLButtonName, cat->URL);
    });
  }
  // A copy of the hidden template is hidden too; an entry is there to be seen.
  entry.setActive(true);
}

void ManageCategories::SetCat(Cat& cat, int i) {
  // An index outside the table leaves the Cat with the values copied from the template.
  if (i < 0 || i >= static_cast<int>(m_CategoryMetadata.size())) return;
  const CategoryMetadata& m = m_CategoryMetadata[static_cast<std::size_t>(i)];
  cat.ID = m.ID;
  cat.Category = m.Category;
  cat.Description = m.Description;
  cat.ImageURL = m.ImageURL;
  // With a URL the Cat starts without a picture, even if the metadata brings one, and
  // GenerateEntries fills it in after loading.
  cat.Image = m.ImageURL.empty() ? m.Picture : nullptr;
  cat.DownloadButtonName = m.DownloadButtonName;
  cat.URLButtonName = m.URLButtonName;
  cat.URL = m.URL;
}

// The URL is taken by value because the routine outlives its first wait, and a reference might
// not.
Routine ManageCategories::CheckCategoryImage(std::string imageURL, Image* categoryImage) {
  Platform& p = platformOf(*this);
  p.log.write("Download category image: " + imageURL);
  if (!DownloadContent) findPeers();
  DeviceDataPath = DownloadContent ? DownloadContent->DeviceDataPath : p.files.dataFolder();
  // Without the download component the cache entry is worked out from the platform's data folder
  // instead.
  const CacheEntry entry = DownloadContent ? DownloadContent->cacheEntry(imageURL)
                                           : cacheEntryFor(imageURL, DeviceDataPath, {});
  imageName = entry.name;
  checkImageCachePath = entry.path;
  // A refused entry does not stop the picture: it is downloaded and shown, but neither looked up
  // in the cache nor stored.
  if (!entry.ok()) p.log.write("The category picture " + imageURL + " is not cached: " + entry.refusal);

  if (entry.ok() && p.files.isFile(checkImageCachePath)) {
    p.log.write("LOADED IMAGE FROM CACHE: " + imageURL + " Image name: " + imageName);
    LoadImageFromCache(categoryImage);
  } else {
    request = p.http.getPicture(imageURL);
    co_await request;
    if (request.failed()) {
      p.log.write("NO SUCH URL: " + imageURL + " Image name: " + imageName +
                  ". Or wrong internet connection: " + request.error());
      // Clears the picture copied from the template, so that a failed download does not show it as
      // the category's own.
      if (categoryImage) categoryImage->picture = nullptr;
    } else {
      imageSaveTexture = request.picture();
      p.log.write("DOWNLOADED CATEGORY IMAGE: " + imageURL + " Image name: " + imageName);
      if (categoryImage) categoryImage->picture = imageSaveTexture;
      if (entry.ok()) SaveImageToCache();
    }
    request.cancel();
  }
  // Reached whether the picture came from the cache, was downloaded or failed, so the widget
  // becomes visible in each case.
  if (categoryImage) categoryImage->object().setActive(true);
}

void ManageCategories::SaveImageToCache() {
  Platform& p = platformOf(*this);
  // The format follows from the cache name, and a name without a supported one is not written at
  // all. The picture already on screen is unaffected.
  const StoredFormat format = storedFormatOf(imageName);
  if (format == StoredFormat::NotStored) {
    p.log.write("Image extension is not supported");
    return;
  }
  if (!imageSaveTexture) return;
  if (Status stored = storePicture(p.pictures, p.files, *imageSaveTexture, checkImageCachePath, format); !stored)
    p.log.write("<color=red>Could not store the category picture " + checkImageCachePath + ": " + stored.error() +
                "</color>");
}

void ManageCategories::LoadImageFromCache(Image* categoryImage) {
  Platform& p = platformOf(*this);
  const auto bytes = p.files.readAll(checkImageCachePath);
  // An unreadable file and one that does not decode end in the same branch: the reason is logged
  // and the widget keeps the picture it had.
  auto decoded = bytes ? p.pictures.decode(*bytes) : Result<Picture>(Error{"it cannot be read"});
  if (!decoded) {
    p.log.write("<color=red>Could not load the cached category picture " + checkImageCachePath + ": " +
                decoded.error() + "</color>");
    return;
  }
  loadImage = std::make_shared<const Picture>(std::move(decoded).value());
  if (categoryImage) categoryImage->picture = loadImage;
}

}  // namespace qm
