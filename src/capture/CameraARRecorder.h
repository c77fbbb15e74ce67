#pragma once
// The screen recorder: from StartRecording() to StopRecording() it writes every composed
// frame into an MP4 in the data folder, at videoWidth x videoHeight, then announces the
// finished file through OnReplay. A recording that is still running when the component
// goes is finished all the same: announced while the scene goes on, only kept (and its
// place logged) when the scene ends with it. The recording is silent: the video writer has no sound
// track, and the audio player offers no tap of what it plays.
//
// Frames are written at a steady framesPerSecond by the frame clock: a frame that lasts
// longer is written again, frames that come faster are skipped, so the video runs as long
// as the recording did.

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Picture.h"
#include "engine/StringEvent.h"

#include <memory>
#include <optional>
#include <string>

namespace qm {

struct Platform;

class SceneObject;
class VideoFile;

class CameraARRecorder : public Component {
 public:
  StringEvent onVideoRecorded;  // the full path of each finished recording
  // 0.625 of the screen's size in pixels, set when the component is created (or at the
  // first recording, when the screen had no size yet).
  float videoWidth = 0;
  float videoHeight = 0;
  SceneObject* audioListener = nullptr;  // the sound to record; unused, see above
  double framesPerSecond = 30;

  // Whether the platform both composes and encodes the screen's frames: where it does not,
  // there is nothing to record.
  static bool canRecord(const Platform& platform);

  void StartRecording();
  void StopRecording();
  // Raises onVideoRecorded with path.
  void OnReplay(const std::string& path);
  bool recording() const { return static_cast<bool>(file_); }

 protected:
  void awake() override;
  // A recording still running is finished and kept.
  void onDestroy() override;

 private:
  void frameFinished(const PicturePtr& frame);
  void stopListening();
  // Ends the recording; the finished file's path, or nothing (logged) when it failed.
  std::optional<std::string> finishRecording();
  std::string recordingPath() const;

  std::unique_ptr<VideoFile> file_;  // while recording
  std::string path_;
  ListenerId listener_ = 0;
  double startTime_ = 0;
  bool firstFrame_ = true;
  bool writeFailed_ = false;
};

}  // namespace qm
