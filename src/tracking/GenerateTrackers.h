#pragma once
// Turns cached marker pictures into image targets of the tracking engine, one per marker
// row with a picture, each carrying a copy of its row and wired to the content side.

#include "cache/TrackerLoaderAndDispatch.h"
#include "engine/Component.h"
#include "engine/Picture.h"

#include <string>
#include <vector>

namespace qm {

class FoundLostHandler;
class DownloadContent;
class FoundLostDispatch;
class GetSpreadsheetData;
class Metadata;
class SceneObject;
struct Targets;

class GenerateTrackers : public Component, public TrackerLoader {
 public:
  FoundLostDispatch* parseData = nullptr;                  // found at start
  class GetSpreadsheetData* GetSpreadsheetData = nullptr;  // found at start
  class DownloadContent* DownloadContent = nullptr;        // found at start
  class Metadata* Metadata = nullptr;  // the one attached to the latest target
  std::string path;  // cache path of the target being created
  std::string name;  // name of the target being created
  std::vector<std::string> GeneratedTargetList;
  PicturePtr ImageTargetFromWeb;

  // Per row, from the cached picture file.
  Routine LoadTracker(int i) override;
  // All at once, through pictures read from the cache.
  void LoadTrackers();
  Routine GenerateImageTrackers();
  void CreateImageTargetFromPathToTexture(const std::string& ImageTargetLocalPath, const std::string& ImageTargetName,
                                          int index);
  Routine CreateImageTargetFromDownloadedTexture(std::string ImageTargetURL, std::string ImageTargetName, int index);
  void CreateImageTargetFromTexture(const std::string& ImageTargetName, int index);

  void AssignMetadata(int i);
  void OnFound(class Metadata& metadata);
  void OnLost(FoundLostHandler& handler);

 protected:
  void start() override { findPeers(); }

 private:
  void findPeers();
  const Targets* entryOfRow(int row) const;
  void attachMetadata(SceneObject& target, int index);
};

}  // namespace qm
