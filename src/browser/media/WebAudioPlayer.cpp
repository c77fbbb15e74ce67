/*
 * Plays one clip at a time through page state in Module.qmAudio, which the script functions share,
 * while the C++ side keeps its own hasClip_ and playing_. load() reads a file and passes it to
 * loadBytes(), which starts the browser's decoding and returns before it ends. A play() in between
 * only marks the clip as playing, and the decoding's callback then starts the sound. Browser
 * callbacks never touch the C++ flags: poll() reads the page state and brings them up to date.
 */
#include "browser/media/WebAudioPlayer.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "browser/PageNotes.h"
#include "browser/media/MediaTypes.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <optional>

namespace {

// Module.qmAudio: the context, the gain node and the clip. A clip is a number: a decoding
// that finishes after another clip was loaded is dropped. Browsers that answer a decoding
// with a promise as well as the callbacks have the promise's failure caught: the callback
// has told it. playing is 1 while the clip
// sounds or waits to, and turns 0 at its end.
EM_JS(void, qm_audio_start, (), {
  if (Module.qmAudio) return;
  var audio = Module.qmAudio = {context: null, gain: null, clip: 0, buffer: null, source: null, volume: 1,
                                playing: 0, startedAt: 0, pausedAt: 0, failed: false, warned: false};
  var wake = function() { if (audio.context && audio.context.state === "suspended") audio.context.resume(); };
  ["click", "touchend", "keydown"].forEach(function(kind) { document.addEventListener(kind, wake, true); });
  audio.ensure = function() {
    if (audio.context) return;
    var Context = window.AudioContext || window.webkitAudioContext;
    audio.context = new Context();
    audio.gain = audio.context.createGain();
    // The volume may have been set before the first load, when there was no gain node to take it.
    audio.gain.gain.value = audio.volume;
    audio.gain.connect(audio.context.destination);
  };
  audio.halt = function() {
    if (!audio.source) return;
    var source = audio.source;
    audio.source = null;
    // A stopped source still fires its ended event; without the handler, a halt is not taken for
    // the clip's end.
    source.onended = null;
    source.stop();
    source.disconnect();
  };
  audio.begin = function() {
    audio.halt();
    // Still decoding: playing stays 1, and the decoding's callback calls begin() again.
    if (!audio.buffer) return;
    if (audio.context.state === "suspended" && !audio.warned) {
      audio.warned = true;
      (Module.qmNotes = Module.qmNotes || []).push("The browser holds the sound back until a tap on the page");
    }
    // A buffer source can be started only once, so each play needs a new one.
    var source = audio.context.createBufferSource();
    source.buffer = audio.buffer;
    source.connect(audio.gain);
    source.onended = function() {
      if (audio.source !== source) return;
      audio.source = null;
      audio.playing = 0;
      audio.pausedAt = 0;
    };
    audio.source = source;
    // The position is the context's clock less this: started at 12.5, it is 1.5 when the clock
    // says 14. A suspended context's clock stands still, so a held-back clip stays at 0.
    audio.startedAt = audio.context.currentTime;
    source.start();
  };
});

// The bytes are copied out of program memory because decodeAudioData detaches the buffer it is
// given and the caller's string is gone before decoding ends. Raising clip makes older decodings
// stale.
EM_JS(void, qm_audio_load, (const unsigned char* bytes, int size), {
  var audio = Module.qmAudio;
  audio.ensure();
  audio.halt();
  var clip = ++audio.clip;
  audio.buffer = null;
  audio.playing = 0;
  audio.pausedAt = 0;
  audio.failed = false;
  var copy = HEAPU8.slice(bytes, bytes + size).buffer;
  var decoding = audio.context.decodeAudioData(copy, function(buffer) {
    if (audio.clip !== clip) return;
    audio.buffer = buffer;
    if (audio.playing) audio.begin();
  }, function(e) {
    if (audio.clip !== clip) return;
    audio.failed = true;
    audio.playing = 0;
    (Module.qmNotes = Module.qmNotes || []).push("<color=red>The audio clip cannot be decoded by this browser" +
        (e && e.message ? ": " + e.message : "") + "</color>");
  });
  if (decoding && decoding.catch) decoding.catch(function() {});
});

// Raising clip here keeps a decoding still under way from bringing its buffer back after the
// clear. It works before any load too, since halt() returns when there is no source.
EM_JS(void, qm_audio_clear, (), {
  var audio = Module.qmAudio;
  audio.halt();
  audio.clip++;
  audio.buffer = null;
  audio.failed = false;
  audio.playing = 0;
  audio.pausedAt = 0;
});

// Needs the context that the first load creates; play() makes sure of it by checking hasClip_.
EM_JS(void, qm_audio_play, (), {
  var audio = Module.qmAudio;
  audio.playing = 1;
  audio.pausedAt = 0;
  if (audio.context.state === "suspended") audio.context.resume();
  audio.begin();
});

// The position is read before halt() drops the source it depends on. Clearing playing also calls
// off a play that waits for its decoding.
EM_JS(void, qm_audio_pause, (int rewind), {
  var audio = Module.qmAudio;
  if (audio.source) audio.pausedAt = Math.min(audio.context.currentTime - audio.startedAt, audio.buffer.duration);
  if (rewind) audio.pausedAt = 0;
  audio.halt();
  audio.playing = 0;
});

EM_JS(void, qm_audio_volume, (double gain), {
  var audio = Module.qmAudio;
  audio.volume = gain;
  if (audio.gain) audio.gain.gain.value = gain;
});

// The clock can run past the clip's end before the ended event comes, hence the limit to its
// duration.
EM_JS(double, qm_audio_position, (), {
  var audio = Module.qmAudio;
  if (!audio.source || !audio.buffer) return audio.pausedAt;
  return Math.min(audio.context.currentTime - audio.startedAt, audio.buffer.duration);
});

// 1 while the clip plays or waits to; 2 when its decoding failed; else 0.
EM_JS(int, qm_audio_state, (), {
  var audio = Module.qmAudio;
  if (audio.failed) return 2;
  return audio.playing;
});

}  // namespace

namespace qm {

WebAudioPlayer::WebAudioPlayer(DebugLog& log, const Files& files) : log_(log), files_(files) { qm_audio_start(); }

WebAudioPlayer::~WebAudioPlayer() { qm_audio_clear(); }

bool WebAudioPlayer::load(const std::string& path, std::string& error) {
  std::optional<std::string> bytes = files_.isFile(path) ? files_.readAll(path) : std::nullopt;
  if (!bytes) {
    error = "cannot read " + path;
    return false;
  }
  return loadBytes(std::move(*bytes), error);
}

bool WebAudioPlayer::loadBytes(std::string bytes, std::string& error) {
  // Refused bytes return before the page is touched, so the clip held so far stays and goes on
  // playing.
  if (std::string why = whyNoClip(bytes); !why.empty()) {
    error = why;
    return false;
  }
  qm_audio_load(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // Set before the decoding is known to succeed; poll() takes it back if it fails.
  hasClip_ = true;
  playing_ = false;
  return true;
}

void WebAudioPlayer::clear() {
  qm_audio_clear();
  hasClip_ = false;
  playing_ = false;
}

void WebAudioPlayer::play() {
  if (!hasClip_) return;
  qm_audio_play();
  playing_ = true;
}

void WebAudioPlayer::pause() {
  if (!hasClip_) return;
  qm_audio_pause(0);
  playing_ = false;
}

void WebAudioPlayer::stop() {
  if (!hasClip_) return;
  qm_audio_pause(1);
  playing_ = false;
}

void WebAudioPlayer::setVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 100.0f);
  // Volume runs from 0 to 100 and gain from 0 to 1: 25 becomes 0.25, and 140 is held to 100 and
  // becomes 1.
  qm_audio_volume(volume_ / 100.0);
}

double WebAudioPlayer::position() const { return hasClip_ ? qm_audio_position() : 0; }

void WebAudioPlayer::poll() {
  // Notes are moved even with no clip held, as they may come from elsewhere on the page.
  movePageNotesToLog(log_);
  if (!hasClip_) return;
  const int state = qm_audio_state();
  if (state == 2) {
    // With no clip held, later polls return early, so a failure is handled once.
    hasClip_ = false;
    playing_ = false;
  } else if (state == 0) {
    playing_ = false;
  }
}

}  // namespace qm
