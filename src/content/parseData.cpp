#include "content/parseData.h"

#include "cache/manageLoaders.h"
#include "catalogue/Metadata.h"
#include "content/ContentComponents.h"
#include "content/ContentFade.h"
#include "content/manageWebsite.h"
#include "engine/BoxCollider.h"
#include "engine/Renderer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "platform/Log.h"
#include "platform/Platform.h"

#include <algorithm>
#include <utility>

namespace qm {

namespace {

void show(SceneObject* o, bool shown) {
  if (o) o->setActive(shown);
}

// How the selection's log names the component that holds the row.
std::string textForm(const Metadata& metadata) { return metadata.object().name() + " (Metadata)"; }

}  // namespace

parseData::parseData(Clock clock, RandomSource random, NumberCulture culture)
    : VariantSelector([this](const std::string& line) { debug(line); }, std::move(clock), std::move(random),
                      std::move(culture)) {}

void parseData::debug(const std::string& line) const { platformOf(*this).log.write(line); }

void parseData::start() {
  show(ARScanFrame, true);
  findPeers();
}

// Content components on hidden objects are peers all the same; one added after start is
// found the next time it is needed.
void parseData::findPeers() {
  const World& w = world();
  if (!manageImage) manageImage = w.find<ImageContent>(true);
  if (!manageVideo) manageVideo = w.find<VideoContent>(true);
  if (!manageWebsite) manageWebsite = w.find<::qm::manageWebsite>(true);
  if (!manageMusic) manageMusic = w.find<MusicContent>(true);
  if (!manageModel) manageModel = w.find<ModelContent>(true);
  if (!manageLoaders) manageLoaders = w.find<::qm::manageLoaders>(true);
  if (!ManageMultipleImages) ManageMultipleImages = w.find<MultipleImagesContent>(true);
  if (!ContentFade) ContentFade = w.find<::qm::ContentFade>(true);
}

void parseData::parseSpreadsheetMetadata(Metadata& metadata) {
  DetectedImageTarget = &metadata.object();
  // The tracking engine places each target in camera space every frame. Content kept where
  // it stood in the world would be left wherever the previous marker was; it takes the
  // found target's placement instead, so it sits on the marker it belongs to.
  if (ARContent) {
    ARContent->setParent(DetectedImageTarget, false);
    Transform& t = ARContent->transform();
    t.setLocalPosition({0, 0, 0});
    t.setLocalRotation(kIdentityRotation);
    t.setLocalScale({1, 1, 1});
  }
  EnableComponents(*DetectedImageTarget);
  findPeers();
  if (ContentFade) ContentFade->fadeIn();
  tempRepeatMetadataSpreadsheet = &metadata;
  cloud = false;
  spreadsheet = true;
  debug("STARTED parseSpreadsheetMetadata: " + DetectedImageTarget->name());
  unloadAll();
  // A variant time that does not read ends the handling here, with the scan frame that
  // unloadAll showed still up; the selection has logged why. The gallery was built from
  // the row before the selection failed: its buttons go again, as no content of the row
  // shows and Next would load its pictures.
  const Status filled =
      fillFromRow(dataList, metadata, textForm(metadata), *this, [&] { GetMultipleImages(metadata); });
  if (!filled) {
    if (ManageMultipleImages) ManageMultipleImages->UnloadMultipleImageUI();
    return;
  }
  manageContent();
  show(ARScanFrame, false);
}

void parseData::parseMetadata(const std::string& json) {
  tempRepeatMetadataCloud = json;
  findPeers();
  if (ContentFade) ContentFade->fadeIn();
  cloud = true;
  spreadsheet = false;
  unloadAll();
  Result<ContentMetadata> read = readContentMetadata(tempRepeatMetadataCloud);
  if (!read) {
    debug("<color=red>No content shown: " + read.error() + "</color>");
    return;
  }
  dataList = std::move(read).value();
  manageContent();
}

void parseData::manageContent() {
  findPeers();
  const ContentMetadata& d = dataList;
  if (!d.video.url.empty() && manageVideo) {
    manageVideo->setLooping(d.video.Loop);
    manageVideo->getVideo(d.video.url);
  }
  if (!d.image.url.empty() && manageImage) manageImage->startRoutine(manageImage->checkImage(d.image.url));
  if (!d.audio.url.empty() && manageMusic) manageMusic->getMusic(d.audio.url);
  if (!d.asset.url.empty() && manageModel) manageModel->startRoutine(manageModel->downloadSingleModelAB(d.asset.url));
  if (d.video.url.empty() && d.image.url.empty() && d.audio.url.empty() && d.asset.url.empty())
    debug("Error - UNDEFINED BEHAVIOUR");
  if (manageWebsite) manageWebsite->URL = d.link;
}

void parseData::EnableComponents(SceneObject& ImageTarget) {
  for (std::size_t i = 0; i < ImageTarget.componentCount(); ++i) {
    Component& c = ImageTarget.component(i);
    if (dynamic_cast<Renderer*>(&c) || dynamic_cast<BoxCollider*>(&c) || dynamic_cast<Canvas*>(&c)) c.setEnabled(true);
  }
  for (std::size_t i = 0; i < ImageTarget.childCount(); ++i) EnableComponents(ImageTarget.child(i));
}

void parseData::unloadAll() {
  debug("<color=red> Unload All </color>");
  unloadComponents(true);
}

void parseData::lostTarget(SceneObject& target) {
  findPeers();
  const bool showing = ARContent && ARContent->parent() == &target && &target == DetectedImageTarget;
  if (ContentFade && showing)
    ContentFade->fadeOut([this] { unloadAll(); });
  else
    unloadAll();
}

void parseData::unloadContent() {
  debug("<color=red> Unload Content </color>");
  unloadComponents(false);
}

void parseData::unloadComponents(bool linkButton) {
  findPeers();
  if (ContentFade) ContentFade->dropFadeOut();
  if (manageImage) manageImage->unloadImage();
  if (manageVideo) manageVideo->unloadVideo();
  if (manageMusic) manageMusic->unloadMusic();
  if (manageModel) manageModel->unloadModel();
  if (linkButton && manageLoaders) manageLoaders->UnloadLinkButton();
  if (ManageMultipleImages) ManageMultipleImages->UnloadMultipleImageUI();
  show(ARScanFrame, true);
}

void parseData::Test() { debug("TEST"); }

void parseData::GetMultipleImages(const MarkerFields& metadata) {
  std::vector<std::string>& list = dataList.image.MultipleImages;
  list.clear();
  for (const std::string* url : {&metadata.ImageURL, &metadata.ImageURL2, &metadata.ImageURL3, &metadata.ImageURL4,
                                 &metadata.ImageURL5, &metadata.ImageURL6, &metadata.ImageURL7, &metadata.ImageURL8,
                                 &metadata.ImageURL9, &metadata.ImageURL10})
    if (!url->empty()) list.push_back(*url);
  findPeers();
  if (ManageMultipleImages) ManageMultipleImages->RecheckMultipleImageList();
}

Result<std::string> parseData::ManageRandomAndTimeRangeModes(const Metadata& metadata) {
  return ManageRandomAndTimeRangeModes(metadata, textForm(metadata));
}

void parseData::RepeatDownload() {
  if (cloud) {
    parseMetadata(tempRepeatMetadataCloud);
    return;
  }
  if (!spreadsheet || !tempRepeatMetadataSpreadsheet) return;
  // The row lives on its target; a target destroyed since then took it along.
  const std::vector<Metadata*> rows = world().findAll<Metadata>(true);
  if (std::find(rows.begin(), rows.end(), tempRepeatMetadataSpreadsheet) == rows.end()) {
    debug("<color=red>The last found target is gone: nothing to download again</color>");
    tempRepeatMetadataSpreadsheet = nullptr;
    return;
  }
  parseSpreadsheetMetadata(*tempRepeatMetadataSpreadsheet);
}

}  // namespace qm
