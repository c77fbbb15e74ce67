#pragma once
// The marker table loader: at start it chooses the data folder, fetches the editors' sheet
// as CSV when the device is online (or reads the stored marker file), reads it into
// records, stores the text as the marker file and hands over to the tracker preloader.

#include "catalogue/MarkerTable.h"
#include "catalogue/SpreadsheetContentMetadata.h"
#include "engine/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace qm {

class CategoryPanels;
class ConnectionPanels;
class TrackerPreloader;

class GetSpreadsheetData : public Component {
 public:
  // Peers, found at start.
  TrackerPreloader* DownloadContent = nullptr;
  ConnectionPanels* InternetConnection = nullptr;
  CategoryPanels* ManageCategories = nullptr;

  // Settings bound in the scene.
  std::string Marker_SpreadsheetKey;
  std::string Marker_SheetName;
  bool ReadLocalFromFile = false;
  std::string SheetServiceHost = "https://docs.google.com";
  // How float cells without '.' are read.
  NumberCulture Culture = NumberCulture::invariant();

  std::vector<SpreadsheetContentMetadata> markers;
  std::string DeviceDataPath;

  // The start routine; run again by the connectivity component after a failed pass.
  Routine StartLoading();
  // The text of DeviceDataPath/<sheet>.csv, or "" when that file does not exist.
  std::string ReadString(const std::string& sheet);
  void LoadMarkersFromText(const std::string& textStr);
  void SaveCSVFile(const std::string& name, const std::string& csv);
  void DownloadTrackers();
  void CompareVersions();
  Routine cr_LoadMarkerTable(std::function<void(const std::string&)> responce);
  // Whether the table is being fetched now, for progress shown outside the scene.
  bool fetching() const { return fetching_ > 0; }

  // The sheet address, the key and name escaped as a URL needs them.
  std::string uriMarkerTemplate() const;
  // The transfer file's name: the sheet name as set + ".csv", unless that would be the
  // marker file or no plain file name; then a name that no sheet name gives.
  static std::string transferFileName(const std::string& sheetName);
  // The persistent data folder + "/" + the transfer file's name.
  std::string transferFilePath() const;
  // File and folder names in the data folder that belong to the system itself.
  std::vector<std::string> reservedFileNames() const;
  // The same for a sheet of that name, a preference store in that file and a package cache
  // in that folder.
  static std::vector<std::string> reservedFileNames(const std::string& sheetName, const std::string& preferenceFile,
                                                    const std::string& packageFolder);

 protected:
  void start() override;

 private:
  int fetching_ = 0;
  void findPeers();
  void chooseDataFolder();
  // Reads the stored marker file after a fetch that brought no table.
  void fallBackToStoredTable();
};

}  // namespace qm
