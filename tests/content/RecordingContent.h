#pragma once
// Content components that only record what the dispatcher asks of them, in one list shared
// by all, so that the order across components shows. The routines wait, as a download
// does, so that a test can see who owns them.

#include "content/ContentComponents.h"
#include "content/parseData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

#include <string>
#include <vector>

namespace qm::test {

using Calls = std::vector<std::string>;

class RecordingImage final : public ImageContent {
 public:
  explicit RecordingImage(Calls& calls) : calls_(calls) {}
  Routine checkImage(std::string imageURL) override {
    calls_.push_back("checkImage " + imageURL);
    co_await waitSeconds(3600);
  }
  void unloadImage() override { calls_.push_back("unloadImage"); }

 private:
  Calls& calls_;
};

class RecordingVideo final : public VideoContent {
 public:
  explicit RecordingVideo(Calls& calls) : calls_(calls) {}
  void setLooping(bool loop) override { calls_.push_back(loop ? "setLooping on" : "setLooping off"); }
  void getVideo(const std::string& videoURL) override { calls_.push_back("getVideo " + videoURL); }
  void unloadVideo() override { calls_.push_back("unloadVideo"); }

 private:
  Calls& calls_;
};

class RecordingMusic final : public MusicContent {
 public:
  explicit RecordingMusic(Calls& calls) : calls_(calls) {}
  void getMusic(const std::string& musicURL) override { calls_.push_back("getMusic " + musicURL); }
  Routine PreloadMusic(std::string musicURL, bool play) override {
    calls_.push_back("PreloadMusic " + musicURL + (play ? " play" : ""));
    co_return;
  }
  void unloadMusic() override { calls_.push_back("unloadMusic"); }

 private:
  Calls& calls_;
};

class RecordingModel final : public ModelContent {
 public:
  explicit RecordingModel(Calls& calls) : calls_(calls) {}
  Routine downloadSingleModelAB(std::string modelURL) override {
    calls_.push_back("downloadSingleModelAB " + modelURL);
    co_await waitSeconds(3600);
  }
  void unloadModel() override { calls_.push_back("unloadModel"); }

 private:
  Calls& calls_;
};

// Records the gallery list as the dispatcher has it when it asks for the recheck.
class RecordingGallery final : public MultipleImagesContent {
 public:
  explicit RecordingGallery(Calls& calls) : calls_(calls) {}
  void RecheckMultipleImageList() override {
    std::string list;
    if (const parseData* d = world().find<parseData>(true))
      for (const std::string& url : d->dataList.image.MultipleImages) list += (list.empty() ? "" : ",") + url;
    calls_.push_back("RecheckMultipleImageList [" + list + "]");
  }
  void UnloadMultipleImageUI() override { calls_.push_back("UnloadMultipleImageUI"); }

 private:
  Calls& calls_;
};

// The five, on children of the content root, as the AR scene holds them.
struct RecordingComponents {
  RecordingImage* image = nullptr;
  RecordingVideo* video = nullptr;
  RecordingMusic* music = nullptr;
  RecordingModel* model = nullptr;
  RecordingGallery* gallery = nullptr;

  RecordingComponents(SceneObject& content, Calls& calls)
      : image(&content.createChild("ImagePlane").addComponent<RecordingImage>(calls)),
        video(&content.createChild("VideoPlane").addComponent<RecordingVideo>(calls)),
        music(&content.createChild("Audio").addComponent<RecordingMusic>(calls)),
        model(&content.createChild("Model").addComponent<RecordingModel>(calls)),
        gallery(&content.createChild("Gallery").addComponent<RecordingGallery>(calls)) {}
};

// What both unload operations ask, in their order (the link button is no component here).
inline const Calls kUnloadCalls = {"unloadImage", "unloadVideo", "unloadMusic", "unloadModel", "UnloadMultipleImageUI"};

inline Calls afterUnload(const Calls& more) {
  Calls all = kUnloadCalls;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

}  // namespace qm::test
