#include "browser/media/WebVideoPlayer.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "browser/PageNotes.h"
#include "browser/PageText.h"
#include "browser/media/MediaTypes.h"

#include <emscripten/emscripten.h>

#include <optional>

namespace {

// Module.qmVideos[element]: the <video>, its Blob's URL, and what its events said.
EM_JS(void, qm_player_open, (int element, const unsigned char* bytes, int size, const char* type, int loop,
                             const char* name), {
  var videos = Module.qmVideos = Module.qmVideos || {};
  var video = document.createElement("video");
  var entry = videos[element] = {video: video, ready: false, ended: false, failed: "", name: UTF8ToString(name)};
  entry.url = URL.createObjectURL(new Blob([HEAPU8.slice(bytes, bytes + size)], {type: UTF8ToString(type)}));
  video.playsInline = true;
  video.setAttribute("playsinline", "");
  video.preload = "auto";
  video.loop = loop !== 0;
  video.addEventListener("loadeddata", function() { entry.ready = true; });
  video.addEventListener("ended", function() { entry.ended = true; });
  video.addEventListener("error", function() {
    var code = video.error ? video.error.code : 0;
    entry.failed = code === 3 ? "the browser cannot decode it" :
                   code === 4 ? "this browser plays no video of its kind" :
                   "the browser could not read it" + (video.error && video.error.message ? " (" + video.error.message + ")" : "");
  });
  video.src = entry.url;
});

EM_JS(void, qm_player_drop, (int element), {
  var entry = Module.qmVideos && Module.qmVideos[element];
  if (!entry) return;
  delete Module.qmVideos[element];
  entry.video.pause();
  entry.video.removeAttribute("src");
  entry.video.load();
  URL.revokeObjectURL(entry.url);
});

// Plays; where the browser will not play sound before the user has touched the page, plays
// muted until the next tap.
EM_JS(void, qm_player_play, (int element), {
  var entry = Module.qmVideos[element];
  var video = entry.video;
  entry.ended = false;
  video.play().catch(function(e) {
    if (e.name !== "NotAllowedError" || video.muted || Module.qmVideos[element] !== entry) return;
    (Module.qmNotes = Module.qmNotes || []).push("The browser refused to play the " + entry.name +
        " with sound before a tap on the page: it plays muted until the next tap");
    video.muted = true;
    var unmute = function() {
      video.muted = false;
      document.removeEventListener("click", unmute, true);
      document.removeEventListener("touchend", unmute, true);
    };
    document.addEventListener("click", unmute, true);
    document.addEventListener("touchend", unmute, true);
    video.play().catch(function(e2) {
      (Module.qmNotes = Module.qmNotes || []).push("The browser refused to play the " + entry.name + ": " + e2.name + ": " + e2.message);
    });
  });
});

EM_JS(void, qm_player_pause, (int element), { Module.qmVideos[element].video.pause(); });

EM_JS(void, qm_player_loop, (int element, int loop), {
  var entry = Module.qmVideos && Module.qmVideos[element];
  if (entry) entry.video.loop = loop !== 0;
});

// The element's state into state[0..2] (position in seconds, width, height); 1 when it can
// show its first frame, 2 when it has ended since the last call, -1 when it failed, else 0.
EM_JS(int, qm_player_state, (int element, double* state), {
  var entry = Module.qmVideos[element];
  var video = entry.video;
  HEAPF64[state >> 3] = video.currentTime;
  HEAPF64[(state >> 3) + 1] = video.videoWidth;
  HEAPF64[(state >> 3) + 2] = video.videoHeight;
  if (entry.failed) return -1;
  if (entry.ended) { entry.ended = false; return 2; }
  return entry.ready ? 1 : 0;
});

// The length of the reason the element failed, and the reason itself.
EM_JS(int, qm_player_failure_length, (int element), { return lengthBytesUTF8(Module.qmVideos[element].failed); });
EM_JS(void, qm_player_failure, (int element, char* out, int size), {
  stringToUTF8(Module.qmVideos[element].failed, out, size);
});

}  // namespace

namespace qm {

WebVideoPlayer::WebVideoPlayer(DebugLog& log, const Files& files, std::string name)
    : log_(log), files_(files), name_(std::move(name)), element_(newVideoElementNumber()), frames_(element_) {}

WebVideoPlayer::~WebVideoPlayer() { dropElement(); }

bool WebVideoPlayer::open(const std::string& path) {
  close();
  source_ = path;
  return openSource();
}

bool WebVideoPlayer::openSource() {
  dropElement();
  if (source_.empty()) {
    log_.write("<color=red>The " + name_ + " has no video to open</color>");
    return false;
  }
  const std::optional<std::string> bytes = files_.isFile(source_) ? files_.readAll(source_) : std::nullopt;
  if (!bytes) {
    log_.write("<color=red>The " + name_ + " cannot open " + source_ + ": there is no such file</color>");
    return false;
  }
  // Unless refused here, a file-share's HTML page would open and show nothing, with no
  // word to the user and the file kept, since the browser judges the bytes only later.
  if (const std::string why = whyNoVideo(*bytes); !why.empty()) {
    log_.write("<color=red>The " + name_ + " cannot open " + source_ + ": " + why + "</color>");
    return false;
  }
  qm_player_open(element_, reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()),
                 mediaTypeOfPath(source_), looping_, name_.c_str());
  packedOpen_ = alphaPacked_;
  open_ = true;
  return true;
}

void WebVideoPlayer::dropElement() {
  qm_player_drop(element_);
  open_ = false;
  startedOver_ = false;
  prepared_ = false;
  time_ = 0;
  width_ = height_ = 0;
}

void WebVideoPlayer::prepare() {
  if (!open_) openSource();
}

void WebVideoPlayer::play() {
  if (!open_ && !openSource()) return;
  playing_ = true;
  // An element that ended starts over from its start when played again.
  qm_player_play(element_);
}

void WebVideoPlayer::pause() {
  playing_ = false;
  if (open_) qm_player_pause(element_);
}

void WebVideoPlayer::stop() {
  dropElement();
  playing_ = false;
  frame_.reset();
}

void WebVideoPlayer::close() {
  stop();
  source_.clear();
}

void WebVideoPlayer::setLooping(bool loop) {
  looping_ = loop;
  qm_player_loop(element_, loop);
}

void WebVideoPlayer::poll() {
  movePageNotesToLog(log_);
  if (!open_) return;
  double state[3] = {0, 0, 0};
  const int said = qm_player_state(element_, state);
  if (said < 0) {
    fail(textFromPage(qm_player_failure_length(element_),
                      [this](char* out, int size) { qm_player_failure(element_, out, size); }));
    return;
  }
  if (said == 0) return;
  const double before = time_;
  time_ = state[0];
  width_ = static_cast<int>(state[1]);
  height_ = static_cast<int>(state[2]);
  if (said == 2) playing_ = false;  // the last frame stays on show; the next play starts over

  int width = 0, height = 0;
  const bool fresh = frames_.fresh(width, height);
  if (fresh) frame_ = std::make_shared<const Picture>(frames_.take(width, height, packedOpen_));
  if (!prepared_) {
    if (!fresh) return;
    prepared_ = true;
    // Listeners may open, stop or close this player: nothing of it is touched after.
    firstFrameReady.invoke();
    return;
  }
  // The element's clock goes back only where a looping clip starts over; the loop is told
  // with the first frame shown after it, which may come a poll later.
  if (looping_ && time_ < before) startedOver_ = true;
  if (fresh && startedOver_) {
    startedOver_ = false;
    looped.invoke();
  }
}

void WebVideoPlayer::fail(const std::string& reason) {
  log_.write("<color=red>The " + name_ + " cannot play " + source_ + ": " + reason + "</color>");
  dropElement();
  playing_ = false;
  frame_.reset();
}

}  // namespace qm
