#pragma once
// Turns cached marker pictures into image targets, one per marker row with a picture.

#include "cache/Peers.h"
#include "engine/Component.h"

#include <string>
#include <vector>

namespace qm {

class DownloadContent;
class GetSpreadsheetData;

class GenerateTrackers : public Component, public TrackerLoader {
 public:
  class DownloadContent* DownloadContent = nullptr;        // found at start
  class GetSpreadsheetData* GetSpreadsheetData = nullptr;  // found at start
  std::string path;  // cache path of the target being created
  std::string name;  // name of the target being created
  std::vector<std::string> GeneratedTargetList;

  Routine LoadTracker(int i) override;

 protected:
  void start() override { findPeers(); }

 private:
  void findPeers();
};

}  // namespace qm
