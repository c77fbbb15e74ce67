#pragma once
// The content dispatcher: the one component that decides what is shown over a found
// marker. When a target is found it unloads what was shown, fills the content description
// from the target's copy of its row (the video or model variant chosen by the row's mode)
// and hands every URL of the description to its content component; when a target is lost
// it unloads everything. A description given as JSON is shown the same way, over no
// target in particular. The content components read the rest of what they need from
// dataList.

#include "cache/TrackerLoaderAndDispatch.h"
#include "content/ContentMetadata.h"
#include "content/VariantSelection.h"
#include "engine/Component.h"
#include "tracking/FoundLostDispatch.h"

#include <string>

namespace qm {

class ContentFade;
class ImageContent;
class Metadata;
class ModelContent;
class MultipleImagesContent;
class MusicContent;
class SceneObject;
class VideoContent;
class manageLoaders;
class manageWebsite;

// The variant selection is the dispatcher's own: Link and URLList are its fields, and
// ManageRandomAndTimeRangeModes and GetList its operations.
class parseData : public Component, public VariantSelector, public FoundLostDispatch, public ContentDispatch {
 public:
  explicit parseData(Clock clock = deviceLocalTime, RandomSource random = deviceRandomSource(),
                     NumberCulture culture = NumberCulture::invariant());

  SceneObject* ARContent = nullptr;  // setting: the root of all content, hung under the found target
  ContentMetadata dataList;          // the description being shown
  SceneObject* ARScanFrame = nullptr;  // setting: shown while no marker's content is
  SceneObject* DetectedImageTarget = nullptr;  // the last found target
  Metadata* tempRepeatMetadataSpreadsheet = nullptr;  // the last found target's row, for a repeat
  std::string tempRepeatMetadataCloud;                // the last JSON description, for a repeat
  // Found by type at start; each is called when present.
  ImageContent* manageImage = nullptr;
  VideoContent* manageVideo = nullptr;
  class manageWebsite* manageWebsite = nullptr;
  MusicContent* manageMusic = nullptr;
  ModelContent* manageModel = nullptr;
  class manageLoaders* manageLoaders = nullptr;
  MultipleImagesContent* ManageMultipleImages = nullptr;
  class ContentFade* ContentFade = nullptr;
  // Which entry point filled dataList last: JSON (cloud) or a marker row (spreadsheet).
  bool cloud = false;
  bool spreadsheet = false;

  // Shows the row's content over the target that carries it.
  void parseSpreadsheetMetadata(Metadata& metadata) override;
  // Shows a JSON description; the JSON names the final URLs and link.
  void parseMetadata(const std::string& json);
  void manageContent();
  // Switches on every renderer, collider and canvas in ImageTarget and below it, on
  // inactive objects too.
  void EnableComponents(SceneObject& ImageTarget);
  void unloadAll() override;
  // Fades the content out while the lost target is still followed, then unloads all.
  void lostTarget(SceneObject& target) override;
  // unloadAll, but the link button stays.
  void unloadContent();
  void Test() override;
  // The gallery: the row's image URLs that are set, in order.
  void GetMultipleImages(const MarkerFields& metadata);
  using VariantSelector::ManageRandomAndTimeRangeModes;
  Result<std::string> ManageRandomAndTimeRangeModes(const Metadata& metadata);
  // Dispatches the last description again, so that its downloads start over.
  void RepeatDownload() override;
  std::string CurrentLink() const override { return dataList.link; }

 protected:
  void start() override;

 private:
  void findPeers();
  void unloadComponents(bool linkButton);
  void debug(const std::string& line) const;
};

}  // namespace qm
