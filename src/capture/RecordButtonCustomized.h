#pragma once
// The record button: a press starts a recording and the next press stops it; while it
// records, the button's own image empties as the countdown image fills, and after
// maxDuration seconds the recording stops by itself. The button records nothing itself:
// it raises StartRec and StopRec, which the scene binds to the recorder.

#include "engine/Component.h"
#include "engine/Event.h"

namespace qm {

class Image;

class RecordButtonCustomized : public Component {
 public:
  float maxDuration = 60;  // seconds; greater than 0
  Image* countdown = nullptr;  // fills from 0 to 1 as the time passes; bound in the scene
  Event<> StartRec;
  Event<> StopRec;
  Image* button = nullptr;  // the image of this object, taken when the component is created
  bool touch = false;       // the countdown is to keep running
  bool RecordingStatus = false;

  // The press handler.
  void StartStopVideoRecording();
  // The fills at rest: the button full, the countdown empty.
  void Reset();
  Routine Countdown();

 protected:
  void awake() override;
  void start() override { Reset(); }
};

}  // namespace qm
