#pragma once
// What the content dispatcher asks of the content components: one small interface per
// component, each found by type at start. A component implements its interface, and the
// dispatcher calls it when one is in the scene.

#include "engine/Component.h"
#include "engine/Routine.h"

#include <string>

namespace qm {

// The flat image, manageImage.
class ImageContent : public Component {
 public:
  // Looks the picture up, loads or downloads it, places and shows it. Started as a
  // routine of this component, so that unloadImage can stop a load under way.
  virtual Routine checkImage(std::string imageURL) = 0;
  virtual void unloadImage() = 0;
};

// The marker video, manageVideo.
class VideoContent : public Component {
 public:
  // The loop flag of the player that plays marker videos; set before getVideo.
  virtual void setLooping(bool loop) = 0;
  virtual void getVideo(const std::string& videoURL) = 0;
  virtual void unloadVideo() = 0;
};

// The marker audio, manageMusic.
class MusicContent : public Component {
 public:
  virtual void getMusic(const std::string& musicURL) = 0;
  // Loads one track into the player, and plays it when play is on. The video component
  // runs it as a routine of its own and waits for it before it opens its video.
  virtual Routine PreloadMusic(std::string musicURL, bool play) = 0;
  virtual void unloadMusic() = 0;
};

// The 3D model, manageModel.
class ModelContent : public Component {
 public:
  // Downloads or loads the package and shows its model; started as a routine of this
  // component.
  virtual Routine downloadSingleModelAB(std::string modelURL) = 0;
  virtual void unloadModel() = 0;
};

// The gallery controls, ManageMultipleImages.
class MultipleImagesContent : public Component {
 public:
  // The gallery list of the description has changed: refresh the counter and the buttons.
  virtual void RecheckMultipleImageList() = 0;
  virtual void UnloadMultipleImageUI() = 0;
};

}  // namespace qm
