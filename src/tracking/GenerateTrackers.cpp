/*
 * Makes image targets in two ways and routes their found and lost events. LoadTracker makes one
 * row's target straight from its cached file; LoadTrackers walks the entries and fetches each
 * picture through the HTTP client first. When a target is made, both ways attach a copy of its
 * spreadsheet row and add its name to GeneratedTargetList, which the batch way uses to skip names
 * already made. Targets of the first way report to OnFound and OnLost, which drive the content
 * dispatcher; those of the second only call its Test.
 */
#include "tracking/GenerateTrackers.h"

#include "cache/DownloadContent.h"
#include "catalogue/GetSpreadsheetData.h"
#include "catalogue/Metadata.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/FileUrl.h"
#include "platform/Platform.h"
#include "platform/TrackingEngine.h"
#include "tracking/FoundLostDispatch.h"

#include <algorithm>

namespace qm {
namespace {

// How a target shows in debug lines: its object's name and kind.
std::string textForm(const SceneObject& target) { return target.name() + " (ImageTarget)"; }

}  // namespace

void GenerateTrackers::findPeers() {
  // Only pointers that are still null are looked up, so a peer absent at start is picked up by a
  // later call and one already set is kept.
  World& w = world();
  if (!parseData) parseData = w.find<FoundLostDispatch>();
  if (!DownloadContent) DownloadContent = w.find<::qm::DownloadContent>();
  if (!GetSpreadsheetData) GetSpreadsheetData = w.find<::qm::GetSpreadsheetData>();
}

const Targets* GenerateTrackers::entryOfRow(int row) const {
  if (!DownloadContent) return nullptr;
  // Matches the Row field, not the position: with entries for rows 0 and 2, row 2 gives the second
  // entry and row 1 gives null. The pointer goes into targetsURL and is good only until that
  // vector changes.
  for (const Targets& t : DownloadContent->targetsURL)
    if (t.Row == row) return &t;
  return nullptr;
}

Routine GenerateTrackers::LoadTracker(int i) {
  DebugLog& log = platformOf(*this).log;
  findPeers();
  log.write("Load Tracker index: " + std::to_string(i));
  const Targets* entry = entryOfRow(i);
  if (!entry) {
    log.write("<color=red>Row " + std::to_string(i) + " has no target entry, so no target is made.</color>");
    co_return;
  }
  path = entry->TargetPath;
  name = entry->TargetName;
  log.write("Path: " + path + "    Name: " + name);
  CreateImageTargetFromPathToTexture(path, name, i);
  co_await nextFrame();
}

void GenerateTrackers::CreateImageTargetFromPathToTexture(const std::string& ImageTargetLocalPath,
                                                          const std::string& ImageTargetName, int index) {
  Platform& p = platformOf(*this);
  p.log.write("CreateImageTargetFromPathToTexture - " + ImageTargetLocalPath + " " + ImageTargetName + " " +
              std::to_string(index));
  if (!p.tracking) {
    p.log.write("<color=red>No tracking engine: no target for " + ImageTargetName + "</color>");
    return;
  }
  auto made = p.tracking->createImageTargetFromFile(ImageTargetLocalPath, 1.0f, ImageTargetName);
  if (!made) {
    p.log.write("<color=red>Cannot make an image target of " + ImageTargetLocalPath + ": " + made.error() + "</color>");
    return;
  }
  SceneObject& target = **made;
  FoundLostHandler& handler = p.tracking->attachHandler(target);
  handler.statusFilter = StatusFilter::Tracked;
  p.tracking->attachPictureHider(target);
  p.log.write("Target created and active" + target.name());
  attachMetadata(target, index);
  GeneratedTargetList.push_back(ImageTargetName);
  // Bound to this component, the target and its handler; the Metadata is looked up on
  // the target when the event fires.
  SceneObject* targetObject = &target;
  FoundLostHandler* h = &handler;
  handler.onTargetFound.addListener([this, targetObject] {
    if (auto* m = targetObject->getComponent<class Metadata>()) OnFound(*m);
  });
  handler.onTargetLost.addListener([this, h] { OnLost(*h); });
}

void GenerateTrackers::attachMetadata(SceneObject& target, int index) {
  // AssignMetadata writes through this member, so it must point to the new component first.
  Metadata = &target.addComponent<class Metadata>();
  AssignMetadata(index);
}

void GenerateTrackers::LoadTrackers() { startRoutine(GenerateImageTrackers()); }

Routine GenerateTrackers::GenerateImageTrackers() {
  DebugLog& log = platformOf(*this).log;
  findPeers();
  // Counted anew on each pass, since the list may change while the loop waits for a picture;
  // without a DownloadContent it is 0 and the loop ends.
  const auto count = [&] { return DownloadContent ? DownloadContent->targetsURL.size() : 0; };
  log.write("Load Trackers: " + std::to_string(count()));
  for (std::size_t k = 0; k < count(); ++k) {
    const Targets entry = DownloadContent->targetsURL[k];
    // For entries named A, B, A the last is skipped if the first A was made. A name joins the list
    // only on success, so a failed one is tried again by a later duplicate or a later
    // LoadTrackers.
    if (std::find(GeneratedTargetList.begin(), GeneratedTargetList.end(), entry.TargetName) !=
        GeneratedTargetList.end())
      continue;
    path = entry.TargetPath;
    name = entry.TargetName;
    log.write("Path: " + path + "    Name: " + name);
    co_await CreateImageTargetFromDownloadedTexture(path, name, entry.Row);
  }
}

// The strings are taken by value because the routine suspends: its caller passes the members path
// and name, which LoadTracker may overwrite meanwhile.
Routine GenerateTrackers::CreateImageTargetFromDownloadedTexture(std::string ImageTargetURL,
                                                                 std::string ImageTargetName, int index) {
  Platform& p = platformOf(*this);
  // The cache path is a file of our own data folder: read it through file://, escaped, as a
  // cache name keeps a URL's query and escapes.
  HttpOptions own;
  own.allowFileUrl = true;
  // Searching backwards from position 0 tests the first character only: /data/a.png becomes a file
  // URL, while a web URL passes unchanged.
  const std::string url = ImageTargetURL.rfind('/', 0) == 0 ? fileUrl(ImageTargetURL) : ImageTargetURL;
  HttpRequest request = p.http.getPicture(url, own);
  co_await request;
  if (!request.failed() && request.picture()) {
    ImageTargetFromWeb = request.picture();
    p.log.write("Image downloaded " + request.url());
    CreateImageTargetFromTexture(ImageTargetName, index);
  } else {
    p.log.write(request.error());
  }
  request.cancel();
}

void GenerateTrackers::CreateImageTargetFromTexture(const std::string& ImageTargetName, int index) {
  Platform& p = platformOf(*this);
  if (!p.tracking || !ImageTargetFromWeb) return;
  auto made = p.tracking->createImageTargetFromPicture(*ImageTargetFromWeb, 1.0f, ImageTargetName);
  if (!made) {
    p.log.write("<color=red>Cannot make an image target of " + ImageTargetName + ": " + made.error() + "</color>");
    return;
  }
  SceneObject& target = **made;
  FoundLostHandler& handler = p.tracking->attachHandler(target);
  handler.onTargetFound.addListener([this] {
    if (parseData) parseData->Test();
  });
  handler.onTargetLost.addListener([this] {
    if (parseData) parseData->Test();
  });
  p.log.write("Target created and active" + textForm(target));
  attachMetadata(target, index);
  GeneratedTargetList.push_back(ImageTargetName);
}

// Here i indexes markers directly, so an entry's Row must be a position in that list. With 3
// markers, 0 to 2 are copied, while 3 or -1 leaves Metadata as it is.
void GenerateTrackers::AssignMetadata(int i) {
  findPeers();
  if (!Metadata || !GetSpreadsheetData || i < 0 || i >= static_cast<int>(GetSpreadsheetData->markers.size())) return;
  // The row's part of the copy is the row; json, ImageType and VideoType stay as they were.
  static_cast<MarkerFields&>(*Metadata) = GetSpreadsheetData->markers[i];
}

void GenerateTrackers::OnFound(class Metadata& metadata) {
  platformOf(*this).log.write("********OnFound targtet name: " + metadata.object().name());
  findPeers();
  if (parseData) parseData->parseSpreadsheetMetadata(metadata);
}

// The handler is read again after lostTarget, so the dispatcher must not destroy the target during
// that call.
void GenerateTrackers::OnLost(FoundLostHandler& handler) {
  findPeers();
  if (parseData) parseData->lostTarget(handler.object());
  platformOf(*this).log.write("*****OnLost targtet name: " + handler.object().name());
}

}  // namespace qm
