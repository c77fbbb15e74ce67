/*
 * Turns presses into start and stop events and animates the button in between. The press handler
 * flips RecordingStatus, and on a start it also launches Countdown. The touch flag links the two:
 * a stopping press clears it to end the routine, and the routine clears it itself when the time is
 * up, then stops through the same handler.
 */
#include "capture/RecordButtonCustomized.h"

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void RecordButtonCustomized::awake() { button = object().getComponent<Image>(); }

void RecordButtonCustomized::Reset() {
  if (button) button->setFillAmount(1);
  if (countdown) countdown->setFillAmount(0);
}

std::string RecordButtonCustomized::recordingCaption(double seconds) {
  // Negative times count as zero and fractions are dropped: 75.9 gives "Stop 1:15", 5 gives "Stop
  // 0:05".
  const long whole = seconds > 0 ? static_cast<long>(seconds) : 0;
  const long s = whole % 60;
  return "Stop " + std::to_string(whole / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

void RecordButtonCustomized::showState() {
  if (face) face->color = RecordingStatus ? recordingColour : idleColour;
  if (label) label->text = RecordingStatus ? recordingCaption(world().time().time - pressTime_) : idleCaption;
}

void RecordButtonCustomized::update() {
  if (RecordingStatus) showState();
}

void RecordButtonCustomized::StartStopVideoRecording() {
  const bool wasRecording = RecordingStatus;
  RecordingStatus = !wasRecording;
  pressTime_ = world().time().time;
  showState();
  DebugLog& log = platformOf(*this).log;
  if (wasRecording) {
    log.write("<color=red>StopRecording (ReplayCam)</color>");
    touch = false;
    StopRec.invoke();
  } else {
    log.write("<color=blue>StartRecording (RecordButton)</color>");
    startRoutine(Countdown());
    StartRec.invoke();
  }
}

Routine RecordButtonCustomized::Countdown() {
  platformOf(*this).log.write("RECORDING (Countdown)");
  touch = true;
  co_await waitSeconds(0.2);
  // Stopped during the wait: the fills never moved.
  if (!touch) co_return;
  // Taken after the wait, so the limit runs from about 0.2 s after the press, while the caption
  // counts from the press itself.
  const double startTime = world().time().time;
  for (;;) {
    if (!touch) {
      Reset();
      // After a stopping press RecordingStatus is already false, and calling the handler would
      // start a new recording.
      if (RecordingStatus) StartStopVideoRecording();
      co_return;
    }
    const float ratio = static_cast<float>((world().time().time - startTime) / maxDuration);
    // Past the limit the fills are still set once more; the stop follows on the next pass.
    touch = ratio <= 1;
    if (countdown) countdown->setFillAmount(ratio);
    if (button) button->setFillAmount(1 - ratio);
    co_await nextFrame();
  }
}

}  // namespace qm
