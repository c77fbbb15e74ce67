/*
 * Decides from connectivity and the marker table whether to show the no-connection panel, restart
 * the table or picture loading, or repeat a content download. Each public check of
 * InternetConnection goes through CheckInternet, which looks up the peers again, so the code after
 * it can use ones that were absent at start. CheckInternetConnection calls it once at start and
 * then in periodic windows, until the table has rows and CheckInternet disables that component.
 */
#include "cache/InternetConnection.h"

#include "cache/DownloadContent.h"
#include "cache/TrackerLoaderAndDispatch.h"
#include "catalogue/GetSpreadsheetData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void InternetConnection::findPeers() {
  World& w = world();
  if (!GetSpreadsheetData) GetSpreadsheetData = w.find<::qm::GetSpreadsheetData>();
  if (!DownloadContent) DownloadContent = w.find<::qm::DownloadContent>();
  if (!CheckInternetConnection) CheckInternetConnection = w.find<::qm::CheckInternetConnection>(true);
  if (!parseData) parseData = w.find<ContentDispatch>();
  if (!ManageCategories) ManageCategories = w.find<CategoryPanels>();
}

void InternetConnection::CheckInternet() {
  Platform& p = platformOf(*this);
  findPeers();
  // Rows end the check before connectivity is asked, so both panels stay as they are.
  if (GetSpreadsheetData && !GetSpreadsheetData->markers.empty()) {
    if (CheckInternetConnection) CheckInternetConnection->setEnabled(false);
    p.log.write("The marker table has rows: the CheckInternetConnection component is disabled.");
    return;
  }
  if (p.device.isOnline()) {
    if (NoInternetConnection && NoInternetConnection->activeSelf()) NoInternetConnection->setActive(false);
    p.log.write("Disable No Internet Connection Panel. Check internet connection!");
  } else {
    if (NoInternetConnection && !NoInternetConnection->activeSelf()) NoInternetConnection->setActive(true);
    p.log.write("Error. Check internet connection!");
  }
}

void InternetConnection::CheckIfSpreadsheetEmpty() {
  Platform& p = platformOf(*this);
  CheckInternet();
  // Counted after CheckInternet, whose lookup may just have found the table. A missing table
  // counts as 0 rows, and then nothing can be started.
  const int n = GetSpreadsheetData ? static_cast<int>(GetSpreadsheetData->markers.size()) : 0;
  if (n == 0) {
    p.log.write("<color=red>No trackers were downloaded yet. Start again.</color>");
    if (DownloadContent) DownloadContent->ResetLoadingCache();
    // A routine of this component, so that stopping the preloader's routines spares it.
    if (GetSpreadsheetData) startRoutine(GetSpreadsheetData->StartLoading());
  } else if (DownloadContent && n == DownloadContent->AmountDownloaded) {
    p.log.write("<color=red>Trackers were already downloaded</color>");
  } else {
    const std::size_t targets = DownloadContent ? DownloadContent->TargetsList.size() : 0;
    p.log.write("<color=red>Some trackers were downloaded, but not all. Start again.</color>" + std::to_string(n) +
                " != " + std::to_string(targets));
    if (DownloadContent) DownloadContent->ResetLoadingCache();
    if (GetSpreadsheetData) GetSpreadsheetData->DownloadTrackers();
  }
}

void InternetConnection::CheckInternetForRepeatButton() {
  Platform& p = platformOf(*this);
  CheckInternet();
  if (!p.device.isOnline()) {
    if (RepeatDownload && !RepeatDownload->activeSelf()) RepeatDownload->setActive(true);
    p.log.write("Error. Check internet connection!");
    return;
  }
  // Online, the repeat happens only while the control is showing. It is hidden first, so another
  // call does not dispatch the content again unless the control has been shown anew.
  if (RepeatDownload && RepeatDownload->activeSelf()) {
    RepeatDownload->setActive(false);
    if (parseData) parseData->RepeatDownload();
  }
}

void CheckInternetConnection::start() {
  if (!InternetConnection) InternetConnection = world().find<::qm::InternetConnection>();
  if (InternetConnection) InternetConnection->CheckInternet();
}

void CheckInternetConnection::update() {
  if (!automatic) return;
  startTime += static_cast<float>(world().time().deltaTime);
  // With the defaults, nothing happens for 10 seconds. Then each frame checks while the panel is
  // hidden or unbound, until the timer passes 12 (12.1 - 2 > 10) and restarts from 0.
  if (startTime > static_cast<float>(CheckScreenTimeAfter)) {
    SceneObject* panel = InternetConnection ? InternetConnection->NoInternetConnection : nullptr;
    if (InternetConnection && (!panel || !panel->activeSelf())) InternetConnection->CheckInternet();
    if (startTime - showInternetConnectionPanel > static_cast<float>(CheckScreenTimeAfter)) {
      currentTime = startTime;
      startTime = 0;
    }
  }
}

}  // namespace qm
