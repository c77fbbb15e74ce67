#pragma once
// The tracker preloader: builds the cache lists from the marker table, throws away the
// cached files of rows whose version rose, and walks the rows making sure each marker
// picture is in the cache before handing the row to the tracker generator.

#include "cache/CacheNaming.h"
#include "catalogue/PreloaderAndPanels.h"
#include "engine/Component.h"
#include "engine/Picture.h"

#include <string>
#include <vector>

namespace qm {

class GetSpreadsheetData;
class InternetConnection;
class TrackerLoader;
class manageLoaders;
struct SpreadsheetContentMetadata;

// One target entry: a marker picture's cache name and cache path, and the row it was
// built from (a row without a usable marker picture has no entry, so positions in the
// list are not row indices).
struct Targets {
  Targets(std::string name, std::string path, int row = -1)
      : TargetName(std::move(name)), TargetPath(std::move(path)), Row(row) {}
  std::string TargetName;
  std::string TargetPath;
  int Row;
};

class DownloadContent : public Component, public TrackerPreloader {
 public:
  // Peers, found at start.
  class GetSpreadsheetData* GetSpreadsheetData = nullptr;
  TrackerLoader* GenerateTrackers = nullptr;
  class InternetConnection* InternetConnection = nullptr;
  class manageLoaders* manageLoaders = nullptr;

  bool LoadFirstTime = true;
  bool debug = false;  // enables the gated file lines
  int AmountDownloaded = 0;
  int Version = 0;
  int VersionInCache = 0;
  int Amount = 0;
  std::string checkFileCachePath;
  std::vector<std::string> showImageName;
  std::string imageName;
  std::string imageURL;
  std::string LoadingText;
  PicturePtr imageSaveTexture;
  std::string DeviceDataPath;
  std::vector<Targets> targetsURL;
  std::vector<std::string> TargetsList;
  std::vector<std::string> ContentList;

  void CreateContentList();
  void VersionControl();
  void DeleteCache(int i);
  void ResetLoadFirstTime();
  void ResetLoadingCache();

  // Starts a pass; refused with a debug line while one runs.
  void Preload();
  void PreloadWithoutPopups() override;
  void StartPreloadContent() override { Preload(); }
  void SetAmountDownloaded(int amount) override { AmountDownloaded = amount; }
  bool passRunning() const override { return pass_.running(); }

  Routine PreloadContent();
  Routine Interaction(int i);
  Routine PreloadImage(std::string imageURL, std::string CachePath);

  // The cache entry of a URL under the naming rule, refusing names that are not safe.
  CacheEntry cacheEntry(const std::string& url) const;

 protected:
  void start() override;

 private:
  void findPeers();
  const std::vector<SpreadsheetContentMetadata>& rows() const;
  // The content columns of a row, in the order the lists and deletions walk them.
  static std::vector<const std::string*> contentUrls(const SpreadsheetContentMetadata& row);

  RoutineHandle pass_;
  // Why the latest PreloadImage brought no usable picture; empty when it did, or failed
  // for want of a connection.
  std::string unusablePicture_;
};

}  // namespace qm
