#pragma once
// The record button: a press starts a recording and the next press stops it; while it
// records, the button's own image empties as the countdown image fills, and after
// maxDuration seconds the recording stops by itself. The button records nothing itself:
// it raises StartRec and StopRec, which the scene binds to the recorder.
//
// The state is told plainly where the scene binds a face and a label: the face takes the
// recording colour and the label says "Stop" with the time recorded so far, so that the
// user sees the recording is on and how to end it.

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"

#include <string>

namespace qm {

class Image;
class Text;

class RecordButtonCustomized : public Component {
 public:
  float maxDuration = 60;  // seconds; greater than 0
  Image* countdown = nullptr;  // fills from 0 to 1 as the time passes; bound in the scene
  Event<> StartRec;
  Event<> StopRec;
  Image* button = nullptr;  // the image of this object, taken when the component is created
  bool touch = false;       // the countdown is to keep running
  bool RecordingStatus = false;
  Image* face = nullptr;  // the button's backing; bound in the scene, optional
  Text* label = nullptr;  // its caption; bound in the scene, optional
  Vec4 idleColour{0.1f, 0.36f, 0.75f, 1};
  Vec4 recordingColour{0.78f, 0.1f, 0.12f, 1};
  std::string idleCaption = "Record";

  // "Stop " and the seconds recorded as m:ss.
  static std::string recordingCaption(double seconds);

  // The press handler.
  void StartStopVideoRecording();
  // The fills at rest: the button full, the countdown empty.
  void Reset();
  Routine Countdown();

 protected:
  void awake() override;
  void start() override {
    Reset();
    showState();
  }
  void update() override;

 private:
  void showState();
  double pressTime_ = 0;
};

}  // namespace qm
