/*
 * Fills the cache of marker pictures row by row and starts a tracker for each row whose picture is
 * ready. A pass first deletes the cached files of rows whose table version is newer than the
 * recorded one, then walks the table, downloads what is absent from the cache and records the
 * row's version. The pass and its nested routines hand data to each other through member fields,
 * such as the image name and the reason a picture is unusable, so one pass may run at a time. Rows
 * can be replaced whenever a routine waits, hence the repeated bounds checks.
 */
#include "cache/DownloadContent.h"

#include "cache/InternetConnection.h"
#include "cache/TrackerLoaderAndDispatch.h"
#include "cache/manageLoaders.h"
#include "catalogue/GetSpreadsheetData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Pictures.h"
#include "cache/CacheNaming.h"
#include "cache/StorePicture.h"
#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

namespace qm {
namespace {

// The key follows the row's position in the table, not its URL: row 3 is kept under "version3".
std::string versionKey(int row) { return "version" + std::to_string(row); }

// Whether a failed marker picture download costs its row alone. What a host that answers
// says again at the next try (no picture here, gone, too large, a trickle) and a URL that
// cannot be asked for at all must not end the pass: every later row would go without a
// target, at every launch. A lost connection, a timeout or a server in trouble may pass,
// and ends it as before.
bool costsOnlyItsRow(const HttpRequest& request) {
  switch (request.failure()) {
    case HttpFailure::NotAPicture:
    case HttpFailure::TooLarge:
    case HttpFailure::TooSlow:
    case HttpFailure::Refused: return true;
    // Of the HTTP statuses, 404 and 410 cost the row alone; another one, such as 503, ends the
    // pass.
    case HttpFailure::Status: return request.status() == 404 || request.status() == 410;
    default: return false;
  }
}

}  // namespace

void DownloadContent::start() { findPeers(); }

void DownloadContent::findPeers() {
  World& w = world();
  GetSpreadsheetData = w.find<::qm::GetSpreadsheetData>();
  GenerateTrackers = w.find<TrackerLoader>();
  InternetConnection = w.find<::qm::InternetConnection>();
  manageLoaders = w.find<::qm::manageLoaders>();
  // The data folder is chosen exactly as the table loader chooses it.
  DeviceDataPath = GetSpreadsheetData ? GetSpreadsheetData->DeviceDataPath : platformOf(*this).files.dataFolder();
  // Covers a table loader that exists but has not chosen its folder yet.
  if (DeviceDataPath.empty()) DeviceDataPath = platformOf(*this).files.dataFolder();
}

const std::vector<SpreadsheetContentMetadata>& DownloadContent::rows() const {
  // Static, so that the reference returned without a table loader stays valid.
  static const std::vector<SpreadsheetContentMetadata> kNone;
  return GetSpreadsheetData ? GetSpreadsheetData->markers : kNone;
}

CacheEntry DownloadContent::cacheEntry(const std::string& url) const {
  std::vector<std::string> reserved;
  if (GetSpreadsheetData) reserved = GetSpreadsheetData->reservedFileNames();
  return cacheEntryFor(url, DeviceDataPath, reserved);
}

// The pointers lead into the row passed in and are good only as long as it is. The marker
// picture's URL is left out; callers deal with it separately.
std::vector<const std::string*> DownloadContent::contentUrls(const SpreadsheetContentMetadata& r) {
  return {&r.ImageURL,         &r.AudioURL,         &r.VideoURL1,        &r.VideoURL2,
          &r.VideoURL3,        &r.VideoURL4,        &r.VideoURL5,        &r.VideoURL6,
          &r.VideoURL7,        &r.VideoURL8,        &r.AssetBundleURL1,  &r.AssetBundleURL2,
          &r.AssetBundleURL3,  &r.AssetBundleURL4,  &r.AssetBundleURL5,  &r.AssetBundleURL6,
          &r.AssetBundleURL7,  &r.AssetBundleURL8};
}

// Appends to the lists without clearing them, so a rebuild has to go through ResetLoadFirstTime()
// first. Content paths are listed here, but the pass below downloads marker pictures alone.
void DownloadContent::CreateContentList() {
  DebugLog& log = platformOf(*this).log;
  const auto& markers = rows();
  for (int i = 0; i < Amount && i < static_cast<int>(markers.size()); ++i) {
    const SpreadsheetContentMetadata& row = markers[i];
    if (!row.ImageTargetURL.empty()) {
      CacheEntry e = cacheEntry(row.ImageTargetURL);
      if (e.ok()) {
        TargetsList.push_back(e.path);
        targetsURL.emplace_back(e.name, e.path, i);
      } else {
        log.write("Marker picture of row " + std::to_string(i) + " is not cached (" + e.refusal +
                  "): " + row.ImageTargetURL);
      }
    }
    for (const std::string* url : contentUrls(row)) {
      if (url->empty()) continue;
      CacheEntry e = cacheEntry(*url);
      if (e.ok()) ContentList.push_back(e.path);
    }
  }
}

// Compares each row's version with the recorded one and empties the row's cache when the table's
// is higher: recorded 2 against 3 deletes, 3 against 3 keeps. The recorded version is not raised
// here but in Interaction(), once the row has been handled, so a pass that ends early leaves the
// older number and the row is cleared again next time.
void DownloadContent::VersionControl() {
  PreferenceStore& prefs = platformOf(*this).preferences;
  DebugLog& log = platformOf(*this).log;
  const auto& markers = rows();
  for (int i = 0; i < static_cast<int>(markers.size()); ++i) {
    Version = markers[i].Version;
    VersionInCache = prefs.get(versionKey(i));
    if (VersionInCache < Version) {
      log.write("Version: " + std::to_string(Version) + "  Version In Cache: " + std::to_string(VersionInCache) +
                " (" + std::to_string(markers[i].Number) + ")");
      DeleteCache(i);
    }
  }
}

void DownloadContent::DeleteCache(int i) {
  Platform& p = platformOf(*this);
  const auto& markers = rows();
  if (i < 0 || i >= static_cast<int>(markers.size())) return;
  const SpreadsheetContentMetadata& row = markers[i];
  auto removeIfThere = [&](const std::string& url, const char* what) {
    CacheEntry e = cacheEntry(url);
    // A refused name has an empty path, so it must be ruled out before the files are asked.
    if (!e.ok() || !p.files.isFile(e.path)) return;
    if (!p.files.remove(e.path)) {
      p.log.write("<color=red>Could not delete " + e.path + "</color>");
      return;
    }
    if (debug) p.log.write(std::string(what) + e.path);
  };
  for (const std::string* url : contentUrls(row))
    if (!url->empty()) removeIfThere(*url, "CONTENT FILE DELETED FROM CACHE: ");
  if (!row.ImageTargetURL.empty()) removeIfThere(row.ImageTargetURL, "TARGET FILE DELETED FROM CACHE: ");
}

// Forgets the lists but leaves the cached files alone; the next pass builds the lists anew from
// the table of that moment.
void DownloadContent::ResetLoadFirstTime() {
  targetsURL.clear();
  TargetsList.clear();
  ContentList.clear();
  LoadFirstTime = true;
}

void DownloadContent::ResetLoadingCache() {
  // The peers may not have been looked up yet when this is called, so one more search is made
  // before giving up.
  if (!manageLoaders) findPeers();
  if (!manageLoaders) return;
  manageLoaders->LoadingCache(0);
  if (manageLoaders->CachePanel) manageLoaders->CachePanel->setActive(false);
}

void DownloadContent::Preload() {
  if (pass_.running()) {
    // Two passes would share the working fields above and interleave their downloads.
    platformOf(*this).log.write("Preloading is already running; the request to start another pass is ignored.");
    return;
  }
  pass_ = startRoutine(PreloadContent());
}

void DownloadContent::PreloadWithoutPopups() {
  platformOf(*this).log.write("PreloadWithoutPopups");
  Preload();
}

Routine DownloadContent::PreloadContent() {
  Platform& p = platformOf(*this);
  if (!GetSpreadsheetData) findPeers();
  p.log.write("<color=green>STARTED TRACKER DOWNLOAD (PreloadContent)</color>");
  co_await waitSeconds(0.1);

  // The count is fixed for the whole pass: rows added to the table while it runs are not visited,
  // and the progress fraction keeps its divisor.
  Amount = static_cast<int>(rows().size());
  p.log.write("Tracker Amount: " + std::to_string(Amount));
  if (LoadFirstTime) {
    CreateContentList();
    LoadFirstTime = false;
  }
  // Must come before the loop, which takes a file found in the cache as current and does not
  // download it again.
  VersionControl();
  if (manageLoaders && manageLoaders->CachePanel) manageLoaders->CachePanel->setActive(true);

  for (int i = 0; i < Amount; ++i) {
    // rows() may be replaced by a table read while this pass waits; stay within it.
    if (i >= static_cast<int>(rows().size())) break;
    // A copy, since the row it comes from may be gone after the waits below.
    const std::string url = rows()[i].ImageTargetURL;
    if (url.empty()) continue;
    CacheEntry entry = cacheEntry(url);
    if (!entry.ok()) continue;  // logged when the lists were built: never cached, no target
    imageURL = url;
    showImageName = splitAt(url, '/');
    imageName = entry.name;
    checkFileCachePath = entry.path;
    // Counts by row position, not by files fetched, so skipped rows move it on too: with 4 rows,
    // finishing row 1 gives 2 and a progress of 0.5 even if row 0 had no URL.
    AmountDownloaded = i + 1;
    if (p.files.isFile(checkFileCachePath)) {
      co_await Interaction(i);
    } else {
      p.log.write("Download: " + imageURL);
      co_await PreloadImage(imageURL, checkFileCachePath);
      // PreloadImage() leaves its verdict in this field, since a routine awaited this way hands
      // back no value here.
      if (unusablePicture_.empty()) {
        co_await Interaction(i);
      } else {
        // The server answered with something that is no marker picture. Only this row goes
        // without a target; with no version key it is tried again at the next launch.
        p.log.write("<color=red>Row " + std::to_string(i) + " (" + std::to_string(rows()[i].Number) +
                    ") gets no target: its marker picture " + imageURL + " is not usable: " + unusablePicture_ +
                    "</color>");
      }
    }
    p.log.write("Amount Downloaded: " + std::to_string(AmountDownloaded));
    if (manageLoaders) manageLoaders->LoadingCache(static_cast<float>(AmountDownloaded) / static_cast<float>(Amount));
  }
  AmountDownloaded = 0;
  if (manageLoaders && manageLoaders->CachePanel) manageLoaders->CachePanel->setActive(false);
}

Routine DownloadContent::Interaction(int i) {
  Platform& p = platformOf(*this);
  co_await waitSeconds(0.02);
  if (!GenerateTrackers) GenerateTrackers = world().find<TrackerLoader>();
  // Started without being awaited, so the pass moves on while the tracker loads.
  if (GenerateTrackers) startRoutine(GenerateTrackers->LoadTracker(i));
  if (i < static_cast<int>(rows().size())) {
    p.preferences.set(versionKey(i), rows()[i].Version);
    // Saved row by row, so that the rows already handled keep their versions if a later failure
    // ends the pass.
    if (Status saved = p.preferences.save(); !saved)
      p.log.write("<color=red>Could not save the cached version of row " + std::to_string(i) + ": " +
                  saved.error() + "</color>");
  }
  if (Amount == i + 1 && debug) p.log.write("<color=green>Trackers download completed.</color>");
}

// Both texts are taken by value because the routine outlives the call and reads them after it has
// waited.
Routine DownloadContent::PreloadImage(std::string url, std::string CachePath) {
  Platform& p = platformOf(*this);
  p.log.write("PreloadImage: " + url);
  HttpRequest request = p.http.getPicture(url);
  co_await request;
  // Cleared before the outcome is judged; otherwise the reason from an earlier row would deny this
  // one its target.
  unusablePicture_.clear();
  if (request.failed() && costsOnlyItsRow(request)) {
    unusablePicture_ = request.error();
  } else if (request.failed()) {
    p.log.write("No Internet Connection - While Image Targets were downloaded");
    p.log.write("<color=red>" + url + ": " + request.error() + "</color>");
    if (!InternetConnection) findPeers();
    if (InternetConnection) InternetConnection->CheckIfSpreadsheetEmpty();
    // Ends the pass too: this routine runs on only until it returns below.
    stopAllRoutines();
  } else {
    imageSaveTexture = request.picture();
    // The cache name decides the stored format, whatever format the server sent, so the file's
    // content agrees with its name.
    const StoredFormat format = storedFormatOf(imageName);
    if (format == StoredFormat::NotStored) {
      p.log.write("Image extension is not supported");
    } else {
      Status written = storePicture(p.pictures, p.files, *imageSaveTexture, CachePath, format);
      if (!written) {
        p.log.write("<color=red>Could not store the marker picture " + CachePath + ": " + written.error() + "</color>");
      } else if (debug) {
        p.log.write(std::string(format == StoredFormat::Png ? "File Saved (Image *.png): " : "File Saved (Image *.jpg): ") +
                    checkFileCachePath);
      }
    }
  }
  request.cancel();
}

}  // namespace qm
