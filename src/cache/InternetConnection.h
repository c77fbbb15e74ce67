#pragma once
// The connection panels, the recovery after a failed marker picture download, and the
// retry control that repeats a failed content download.

#include "catalogue/PreloaderAndPanels.h"
#include "engine/Component.h"

namespace qm {

class CheckInternetConnection;
class ContentDispatch;
class DownloadContent;
class GetSpreadsheetData;

class InternetConnection : public Component, public ConnectionPanels {
 public:
  // Peers, found at start.
  class GetSpreadsheetData* GetSpreadsheetData = nullptr;
  class DownloadContent* DownloadContent = nullptr;
  class CheckInternetConnection* CheckInternetConnection = nullptr;
  ContentDispatch* parseData = nullptr;
  CategoryPanels* ManageCategories = nullptr;  // found, not used here

  // Panels bound in the scene.
  SceneObject* NoInternetConnection = nullptr;
  SceneObject* RepeatDownload = nullptr;
  SceneObject* WorkWithoutInternet = nullptr;

  void CheckInternet();
  void CheckIfSpreadsheetEmpty();
  void CheckInternetForRepeatButton();

  SceneObject* NoInternetConnectionPanel() const override { return NoInternetConnection; }
  SceneObject* WorkWithoutInternetPanel() const override { return WorkWithoutInternet; }

 protected:
  void awake() override { findPeers(); }
  void start() override { findPeers(); }

 private:
  void findPeers();
};

// Keeps the no-connection panel in step with connectivity until the table has rows.
class CheckInternetConnection : public Component {
 public:
  class InternetConnection* InternetConnection = nullptr;  // found at start
  bool automatic = true;           // the periodic check runs ("auto")
  int CheckScreenTimeAfter = 10;   // quiet seconds before the checking window opens
  float showInternetConnectionPanel = 2;  // length of the checking window, seconds
  float currentTime = 0;
  float startTime = 0;             // seconds since the timer last restarted

  void resetTime() { startTime = 0; }

 protected:
  void start() override;
  void update() override;
};

}  // namespace qm
