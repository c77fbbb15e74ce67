#include "catalogue/GetSpreadsheetData.h"

#include "catalogue/FetchedTable.h"
#include "catalogue/PreloaderAndPanels.h"
#include "catalogue/SheetAddress.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Packages.h"
#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

#include <cstdint>
#include <string_view>

namespace qm {
namespace {

constexpr const char* kMarkerFile = "markers";
// The transfer file when the sheet's own name cannot be it: no sheet name gives a name
// that does not end in ".csv".
constexpr const char* kSpareTransferFile = ".sheet.transfer";
// A marker table of thousands of rows is a few megabytes; what is far larger is no table,
// and would cost its size several times over while it is read.
constexpr std::uint64_t kMaxSheetBytes = 64ull << 20;
// The fetched text is shown in the debug log up to here: whole for a real table, and no
// flood for anything else.
constexpr std::size_t kShownSheetBytes = 64 << 10;

// The debug line's view of text.
std::string shownText(const std::string& text) {
  if (text.size() <= kShownSheetBytes) return text;
  return text.substr(0, kShownSheetBytes) + "… (" + std::to_string(text.size() - kShownSheetBytes) + " more bytes)";
}

void show(SceneObject* panel, bool shown) {
  if (panel) panel->setActive(shown);
}

}  // namespace

void GetSpreadsheetData::start() { startRoutine(StartLoading()); }

void GetSpreadsheetData::findPeers() {
  World& w = world();
  DownloadContent = w.find<TrackerPreloader>();
  InternetConnection = w.find<ConnectionPanels>();
  ManageCategories = w.find<CategoryPanels>();
}

void GetSpreadsheetData::chooseDataFolder() {
  const Platform& p = platformOf(*this);
  switch (p.device.platformKind()) {
    case PlatformKind::WindowsEditor: DeviceDataPath = p.files.projectDataFolder(); break;
    case PlatformKind::Android:
    case PlatformKind::IOS:
    case PlatformKind::MacEditor: DeviceDataPath = p.files.dataFolder(); break;
    // A desktop build keeps its files in the user's data folder as well.
    case PlatformKind::Linux: DeviceDataPath = p.files.dataFolder(); break;
  }
}

Routine GetSpreadsheetData::StartLoading() {
  findPeers();
  chooseDataFolder();
  Platform& p = platformOf(*this);
  if (!ReadLocalFromFile) {
    if (p.device.isOnline()) {
      RoutineHandle fetch =
          startRoutine(cr_LoadMarkerTable([this](const std::string& text) { LoadMarkersFromText(text); }));
      co_await fetch;
      co_return;
    }
    if (!p.preferences.has("version")) co_return;
    if (InternetConnection) show(InternetConnection->WorkWithoutInternetPanel(), true);
  }
  LoadMarkersFromText(ReadString(kMarkerFile));
}

std::string GetSpreadsheetData::uriMarkerTemplate() const {
  return sheetAddress(SheetServiceHost, Marker_SpreadsheetKey, Marker_SheetName);
}

std::string GetSpreadsheetData::transferFileName(const std::string& sheetName) {
  const std::string named = sheetName + ".csv";
  // Sheet names are chosen by people: a sheet called "markers" must not fetch over the
  // marker file, whatever the fetch brings, and a name with a '/' must not leave the folder.
  const bool usable = named != std::string(kMarkerFile) + ".csv" && named.size() <= 255 &&
                      named.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
  return usable ? named : kSpareTransferFile;
}

std::string GetSpreadsheetData::transferFilePath() const {
  return platformOf(*this).files.dataFolder() + "/" + transferFileName(Marker_SheetName);
}

std::vector<std::string> GetSpreadsheetData::reservedFileNames() const {
  const Platform& p = platformOf(*this);
  return reservedFileNames(Marker_SheetName, p.preferences.fileName(), p.packages ? p.packages->folderName() : "");
}

std::vector<std::string> GetSpreadsheetData::reservedFileNames(const std::string& sheetName,
                                                               const std::string& preferenceFile,
                                                               const std::string& packageFolder) {
  std::vector<std::string> names{std::string(kMarkerFile) + ".csv", transferFileName(sheetName), kTemporariesFolder};
  if (!preferenceFile.empty()) {
    // The database's journal lives beside it; a downloaded file by that name would be
    // taken for an interrupted save.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) names.push_back(preferenceFile + suffix);
  }
  if (!packageFolder.empty()) names.push_back(packageFolder);
  return names;
}

Routine GetSpreadsheetData::cr_LoadMarkerTable(std::function<void(const std::string&)> responce) {
  Platform& p = platformOf(*this);
  p.log.write("Start Marker Sheets Request");
  // Counts down however the routine ends, a stop included.
  struct Fetching {
    int& count;
    explicit Fetching(int& c) : count(c) { ++count; }
    ~Fetching() { --count; }
  } fetching(fetching_);
  const std::string transfer = transferFilePath();
  HttpOptions options;
  options.maxBytes = kMaxSheetBytes;
  HttpRequest request = p.http.getFile(uriMarkerTemplate(), transfer, options);
  co_await request;
  if (request.failed()) {
    p.log.write("Marker table fetch failed: " + request.error() + ". Reading the stored marker file instead.");
    request.cancel();
    fallBackToStoredTable();
    co_return;
  }
  request.cancel();
  const std::string text = p.files.readAll(transfer).value_or(std::string());
  p.log.write("Result: " + shownText(text));
  // A sign-in page or someone else's file has no business in the data folder, and a table
  // cut on its way would lose every row after the cut until the next good fetch.
  std::string refusal = whyNotAMarkerTable(text);
  const char* brought = "no marker table";
  if (refusal.empty()) {
    refusal = whyFetchedTableIsCut(text);
    brought = "a cut table";
  }
  if (!refusal.empty()) {
    p.log.write(std::string("Marker table fetch brought ") + brought + ": " + refusal +
                ". Reading the stored marker file instead.");
    p.files.remove(transfer);
    fallBackToStoredTable();
    co_return;
  }
  if (responce) responce(text);
}

void GetSpreadsheetData::fallBackToStoredTable() {
  Platform& p = platformOf(*this);
  const std::string stored = DeviceDataPath + "/" + kMarkerFile + ".csv";
  if (!p.files.exists(stored)) {
    p.log.write("No stored marker file yet at " + stored + "; nothing to show until a fetch succeeds.");
    return;
  }
  LoadMarkersFromText(ReadString(kMarkerFile));
}

std::string GetSpreadsheetData::ReadString(const std::string& sheet) {
  Platform& p = platformOf(*this);
  const std::string path = DeviceDataPath + "/" + sheet + ".csv";
  if (!p.files.exists(path)) return {};
  std::string text = p.files.readAll(path).value_or(std::string());
  p.log.write("Sheet: " + sheet + "  " + text);
  return text;
}

void GetSpreadsheetData::LoadMarkersFromText(const std::string& textStr) {
  Platform& p = platformOf(*this);
  auto records = ReadMarkerTable(textStr, Culture);
  if (!records) {
    p.log.write("<color=red>Marker table rejected: " + records.error() + "</color>");
    return;
  }
  markers = std::move(records).value();
  SaveCSVFile(kMarkerFile, textStr);
  p.log.write("Markers Amount: " + std::to_string(markers.size()));
  DownloadTrackers();
}

void GetSpreadsheetData::SaveCSVFile(const std::string& name, const std::string& csv) {
  Platform& p = platformOf(*this);
  const std::string path = DeviceDataPath + "/" + name + ".csv";
  if (Status written = p.files.writeAll(path, csv); !written) {
    p.log.write("<color=red>Could not store the marker file: " + written.error() + "</color>");
    return;
  }
  p.log.write(path);
}

void GetSpreadsheetData::DownloadTrackers() {
  Platform& p = platformOf(*this);
  if (!DownloadContent) findPeers();
  p.log.write("Download Trackers");
  if (p.device.isOnline()) {
    p.log.write("Markers were downloaded previously or will be downloaded.");
    if (DownloadContent) DownloadContent->StartPreloadContent();
    return;
  }
  p.log.write("Category Markers were not yet downloaded");
  if (ManageCategories) {
    show(ManageCategories->DownloadPanelObject(), true);
    show(ManageCategories->LoaderPercentageSliderObject(), false);
  }
  if (InternetConnection) show(InternetConnection->NoInternetConnectionPanel(), true);
}

void GetSpreadsheetData::CompareVersions() {
  Platform& p = platformOf(*this);
  if (!DownloadContent) findPeers();
  const int v = p.preferences.get("version");
  const bool online = p.device.isOnline();
  p.log.write("Version: " + std::to_string(v));
  if (!online && v != 0) {
    p.log.write("1 - No Internet, but not the first app Launch");
  } else if (v == 1) {
    p.log.write("2 - Internet available, but not the first app Launch. Versions the same.");
  } else {
    p.log.write("3 - Enable 'No Internet Connection'.");
    return;
  }
  if (InternetConnection) show(InternetConnection->NoInternetConnectionPanel(), false);
  if (DownloadContent) {
    // A running pass keeps its own count: set here, a later failure of that pass would be
    // judged as if every row were done.
    if (!DownloadContent->passRunning()) DownloadContent->SetAmountDownloaded(static_cast<int>(markers.size()));
    DownloadContent->PreloadWithoutPopups();
  }
}

}  // namespace qm
