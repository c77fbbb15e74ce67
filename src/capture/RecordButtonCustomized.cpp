#include "capture/RecordButtonCustomized.h"

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Image.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void RecordButtonCustomized::awake() { button = object().getComponent<Image>(); }

void RecordButtonCustomized::Reset() {
  if (button) button->setFillAmount(1);
  if (countdown) countdown->setFillAmount(0);
}

void RecordButtonCustomized::StartStopVideoRecording() {
  const bool wasRecording = RecordingStatus;
  RecordingStatus = !wasRecording;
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
  const double startTime = world().time().time;
  for (;;) {
    if (!touch) {
      Reset();
      if (RecordingStatus) StartStopVideoRecording();
      co_return;
    }
    const float ratio = static_cast<float>((world().time().time - startTime) / maxDuration);
    touch = ratio <= 1;
    if (countdown) countdown->setFillAmount(ratio);
    if (button) button->setFillAmount(1 - ratio);
    co_await nextFrame();
  }
}

}  // namespace qm
