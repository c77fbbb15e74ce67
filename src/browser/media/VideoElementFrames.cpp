/*
 * Brings the picture a page's video element shows into program memory in two steps that share one
 * entry of Module.qmVideos. fresh() compares the element's frame count with the one last taken and
 * reports the size; take() draws the video at that size into the entry's canvas and copies the
 * pixels into rgba_. take() must follow a fresh() that returned true, since it records as taken
 * the count fresh() left in entry.next.
 */
#include "browser/media/VideoElementFrames.h"

#include "services/media/VideoFramePicture.h"

#include <emscripten/emscripten.h>

namespace {

EM_JS(int, qm_video_element_number, (), {
  Module.qmVideoNumbers = (Module.qmVideoNumbers || 0) + 1;
  return Module.qmVideoNumbers;
});

// The browser tells each presented frame through requestVideoFrameCallback where it has
// it, else by the count of decoded frames, else by a change of the play position.
EM_JS(int, qm_video_element_fresh, (int element, int* size), {
  var entry = Module.qmVideos && Module.qmVideos[element];
  if (!entry || !entry.video) return 0;
  var video = entry.video;
  if (!entry.counts) {
    entry.presented = 0;
    // None of the counts below is negative, so -1 makes the first showable frame fresh even at
    // count 0.
    entry.taken = -1;
    if (video.requestVideoFrameCallback) {
      var counted = function() {
        entry.presented++;
        // A callback is called for one frame only, so it has to ask again for the next.
        if (entry.video === video) video.requestVideoFrameCallback(counted);
      };
      video.requestVideoFrameCallback(counted);
      entry.counts = function() { return entry.presented; };
    } else if (video.getVideoPlaybackQuality) {
      entry.counts = function() { return video.getVideoPlaybackQuality().totalVideoFrames; };
    } else {
      entry.counts = function() { return video.currentTime; };
    }
  }
  if (video.readyState < 2 || !video.videoWidth || !video.videoHeight) return 0;
  var count = entry.counts();
  if (count === entry.taken) return 0;
  entry.next = count;
  HEAP32[size >> 2] = video.videoWidth;
  HEAP32[(size >> 2) + 1] = video.videoHeight;
  return 1;
});

EM_JS(void, qm_video_element_copy, (int element, unsigned char* out, int width, int height), {
  var entry = Module.qmVideos[element];
  if (!entry.canvas) {
    entry.canvas = document.createElement("canvas");
    entry.context = entry.canvas.getContext("2d", {willReadFrequently: true});
  }
  if (entry.canvas.width !== width || entry.canvas.height !== height) {
    // Setting a canvas' size clears and reallocates it, so this is done only on a change.
    entry.canvas.width = width;
    entry.canvas.height = height;
  }
  entry.context.drawImage(entry.video, 0, 0, width, height);
  HEAPU8.set(entry.context.getImageData(0, 0, width, height).data, out);
  entry.taken = entry.next;
});

}  // namespace

namespace qm {

int newVideoElementNumber() { return qm_video_element_number(); }

bool VideoElementFrames::fresh(int& width, int& height) const {
  int size[2] = {0, 0};
  if (!qm_video_element_fresh(element_, size)) return false;
  width = size[0];
  height = size[1];
  return true;
}

Picture VideoElementFrames::take(int width, int height, bool alphaPacked) {
  // Four bytes a pixel, 1920 x 1080 taking 8,294,400; the copy writes exactly that many, so the
  // room must be there first.
  rgba_.resize(static_cast<std::size_t>(width) * height * 4);
  qm_video_element_copy(element_, rgba_.data(), width, height);
  return pictureOfVideoFrame(rgba_.data(), width, height, width * 4, FrameLayout::Rgba, alphaPacked);
}

}  // namespace qm
