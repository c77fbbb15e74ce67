#include "tracking/GenerateTrackers.h"

#include "cache/DownloadContent.h"
#include "catalogue/GetSpreadsheetData.h"
#include "engine/World.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void GenerateTrackers::findPeers() {
  if (!DownloadContent) DownloadContent = world().find<::qm::DownloadContent>();
  if (!GetSpreadsheetData) GetSpreadsheetData = world().find<::qm::GetSpreadsheetData>();
}

Routine GenerateTrackers::LoadTracker(int i) {
  DebugLog& log = platformOf(*this).log;
  findPeers();
  log.write("Load Tracker index: " + std::to_string(i));
  const Targets* entry = nullptr;
  if (DownloadContent)
    for (const Targets& t : DownloadContent->targetsURL)
      if (t.Row == i) entry = &t;
  if (!entry) {
    log.write("<color=red>Row " + std::to_string(i) + " has no target entry.</color>");
    co_return;
  }
  path = entry->TargetPath;
  name = entry->TargetName;
  log.write("Path: " + path + "    Name: " + name);
  co_await nextFrame();
}

}  // namespace qm
