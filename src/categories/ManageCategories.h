#pragma once
// The category panels: a selection panel of category entries, a detail panel for one
// category, and the three panels that tell whether the category must still be
// downloaded, is being prepared, or is ready. It remembers which categories were
// downloaded, for this launch (categories) and across launches (a preference key per
// category number), and marks with the "version" key that the categories were generated,
// which lets a later launch start offline.
//
// The entries are made from m_CategoryMetadata, the list the scene provides, once the
// categories are generated: each is a copy of CategoryTemplate (an object built from a
// recipe, see engine/ObjectTemplate.h) whose first child holds the title Text, whose
// second child holds the picture Image, and whose Button opens the detail panel.

#include "catalogue/PreloaderAndPanels.h"
#include "categories/CategoryMetadata.h"
#include "engine/Component.h"
#include "engine/Picture.h"
#include "platform/HttpClient.h"

#include <string>
#include <vector>

namespace qm {

class Cat;
class DownloadContent;
class GetSpreadsheetData;
class Image;
class OpenWebsite;
class RectTransform;
class SceneObject;
class Text;

class ManageCategories : public Component, public CategoryPanels {
 public:
  // Peers, found at start.
  class GetSpreadsheetData* GetSpreadsheetData = nullptr;
  class DownloadContent* DownloadContent = nullptr;

  // Bound in the scene.
  SceneObject* CategoryTemplate = nullptr;
  SceneObject* CategorySelectionPanel = nullptr;
  SceneObject* CategoryDetails = nullptr;
  Image* CategoryDetailImage = nullptr;
  Text* CategoryDetailTitle = nullptr;
  Text* CategoryDetailDescription = nullptr;
  int SelectedCategoryID = 0;
  std::vector<int> categories;
  SceneObject* DownloadPanel = nullptr;
  SceneObject* LoaderPercentageSlider = nullptr;
  SceneObject* StartPanel = nullptr;
  class OpenWebsite* OpenWebsite = nullptr;
  Text* DownloadNameButton = nullptr;
  Text* URLNameButton = nullptr;
  RectTransform* Content = nullptr;
  SceneObject* FerrowinPanel = nullptr;
  // The categories the entries are made from, in list order.
  std::vector<CategoryMetadata> m_CategoryMetadata;

  // Working values.
  SceneObject* categoryEntry = nullptr;
  HttpRequest request;
  std::string DeviceDataPath;
  PicturePtr loadImage;
  PicturePtr imageSaveTexture;
  std::string checkImageCachePath;
  std::string imageName;

  void OpenCategoryDetails(int CategoryID, const std::string& CategoryTitle, const std::string& CategoryDescription,
                           PicturePtr CategoryImage, const std::string& DownloadButtonName,
                           const std::string& URLButtonName, const std::string& URL);
  void CheckIfCategoryDownloadedPreviously(int SelectedCategoryID);
  void SetCategoryIDtoList();
  void BackFromCategoryDetails();
  void GenerateCategories();
  void CreateNewCategory(int i);
  // Fills an entry's Cat with category i of m_CategoryMetadata.
  void SetCat(Cat& cat, int i);
  Routine CheckCategoryImage(std::string imageURL, Image* categoryImage);
  void SaveImageToCache();
  void LoadImageFromCache(Image* categoryImage);

  SceneObject* DownloadPanelObject() const override { return DownloadPanel; }
  SceneObject* LoaderPercentageSliderObject() const override { return LoaderPercentageSlider; }

 protected:
  void start() override;

 private:
  void findPeers();
  // Makes the entries once, one after the other: the working values above serve one
  // picture at a time.
  Routine GenerateEntries();
  bool entriesMade_ = false;
};

}  // namespace qm
